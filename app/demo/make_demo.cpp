// Writes the demo transaction: a Type-1 and a Type-2 record, five Type-4
// prints (raw gray, JPEG, JPEG 2000, PNG), a Type-8 signature in Group 4, a
// Type-9 minutiae record, a Type-10 face in JPEG and a Type-13 latent in PNG.
// Every picture is drawn here; nothing is copied from elsewhere.
//   vazi_make_demo OUT.an2
#include <openjpeg.h>
#include <tiffio.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryFile>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Separators of the tagged records: FS ends a record and GS ends each other field, as render below
// writes them; RS and US split repeated subfields and their items in the CNT and minutiae strings
// built in main.
const std::string FS(1, '\x1C'), GS(1, '\x1D'), RS(1, '\x1E'), US(1, '\x1F');
using Fields = std::vector<std::pair<int, std::string>>;

// ---------------------------------------------------------------------------
// Records

std::string TaggedWithLen(int type, Fields fields) {
  // The length field must be the first field of the record; it starts as "0" and the loop below
  // settles its value.
  fields.insert(fields.begin(), {1, "0"});
  // Writes each field as "type.field:value", e.g. type 2 field 18 gives "2.018:DEMO, SYNTHETIC",
  // with GS after every field but the last and FS after the last.
  auto render = [type, &fields] {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
      char tag[32];
      std::snprintf(tag, sizeof tag, "%d.%03d:", type, fields[i].first);
      out += tag + fields[i].second + (i + 1 == fields.size() ? FS : GS);
    }
    return out;
  };
  // LEN counts its own digits.
  for (int i = 0; i < 4; ++i) fields[0].second = std::to_string(render().size());
  // Four passes are enough for the length to settle: if the record with "0" is 99 bytes, LEN
  // becomes "99" (100 bytes), then "100" (101 bytes), then "101", which stays.
  return render();
}

// Most significant byte first, keeping only the low `bytes` bytes of value: BigEndian(320, 2)
// gives 0x01 0x40.
std::string BigEndian(uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Binary print record made of an 18-byte header and the image bytes. The leading 4-byte length
// counts the header too, so a 128000-byte raw print gives 128018. Every header field takes one
// byte except that length and the 2-byte width and height.
std::string Type4(int idc, int imp, int fgp, int hll, int vll, int gca, const std::string& data) {
  std::string r = BigEndian(static_cast<uint32_t>(18 + data.size()), 4);
  r += static_cast<char>(idc);
  r += static_cast<char>(imp);
  r += static_cast<char>(fgp);
  // Five 255 bytes follow FGP, so the finger-position list is six bytes long and its last five
  // entries are the value 255.
  for (int i = 0; i < 5; ++i) r += static_cast<char>(255);
  r += static_cast<char>(1);  // ISR: native scanning resolution
  r += BigEndian(static_cast<uint32_t>(hll), 2) + BigEndian(static_cast<uint32_t>(vll), 2);
  r += static_cast<char>(gca);
  return r + data;
}

// Signature record with a 12-byte header (length, IDC, SIG, SRT, ISR, width, height) ahead of the
// image bytes. srt is written unchanged, and main passes 1 together with Group 4 data.
std::string Type8(int idc, int srt, int hll, int vll, const std::string& data) {
  std::string r = BigEndian(static_cast<uint32_t>(12 + data.size()), 4);
  r += static_cast<char>(idc);
  r += static_cast<char>(0);  // SIG: the subject's signature
  r += static_cast<char>(srt);
  r += static_cast<char>(1);  // ISR
  r += BigEndian(static_cast<uint32_t>(hll), 2) + BigEndian(static_cast<uint32_t>(vll), 2);
  return r + data;
}

// ---------------------------------------------------------------------------
// Pictures

// A whorl-like print: ridges as a spiral around a core, faded at the edges.
QImage Fingerprint(int w, int h, double turns, double period, double cx, double cy, double tilt) {
  QImage image(w, h, QImage::Format_Grayscale8);
  const double pi = 3.14159265358979;
  for (int y = 0; y < h; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      // Each pixel is measured from the core at (cx, cy), which are fractions of the image size,
      // in units of that size, and then rotated by tilt radians.
      const double dx = (x - cx * w) / w, dy = (y - cy * h) / h;
      const double rx = dx * std::cos(tilt) - dy * std::sin(tilt), ry = dx * std::sin(tilt) + dy * std::cos(tilt);
      // Elliptic window with half-axes 0.42 and 0.47: edge reaches 1 on its border. mask is 0
      // outside the window and 1 where edge is at most 0.8, and it ramps linearly between, e.g.
      // edge 0.9 gives 0.5.
      const double ex = rx / 0.42, ey = ry / 0.47;
      const double edge = ex * ex + ey * ey;
      const double mask = edge >= 1 ? 0 : std::min(1.0, (1 - edge) * 5);
      // Radius in pixels, with the vertical offset stretched by 1.2; period is the ridge spacing
      // in pixels along it.
      const double r = std::sqrt(rx * rx * w * w + ry * ry * h * h * 1.2);
      const double theta = std::atan2(ry, rx);
      // turns adds that many ridge starts per revolution, so the ridges spiral, with the sign
      // setting the direction, and 0 gives closed rings; the sine term bends them with angle and
      // radius.
      const double phase = r / period + turns * theta / (2 * pi) + 0.6 * std::sin(3 * theta + r / 40.0);
      const double ridge = 0.5 + 0.5 * std::sin(2 * pi * phase);
      // Ridges are dark: grey runs from 255 (outside the window or in a valley) down to 40 at a
      // ridge centre where mask is 1.
      line[x] = static_cast<uchar>(255 - mask * ridge * 215);
    }
  }
  return image;
}

// Every shape is placed in fractions of w and h, and shapes are painted in order, each over the
// earlier ones: background, shoulders, neck, head, hair, eyes, irises, nose and mouth.
QImage Face(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(170, 190, 215));
  sky.setColorAt(1, QColor(225, 230, 240));
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 70, 95));  // shoulders
  p.drawEllipse(QRectF(w * 0.05, h * 0.78, w * 0.9, h * 0.5));
  p.setBrush(QColor(222, 184, 150));  // neck and head
  p.drawRect(QRectF(w * 0.41, h * 0.6, w * 0.18, h * 0.2));
  p.drawEllipse(QRectF(w * 0.25, h * 0.17, w * 0.5, h * 0.52));
  p.setBrush(QColor(70, 50, 35));  // hair
  QPainterPath hair;
  hair.moveTo(w * 0.24, h * 0.4);
  // The first curve goes over the top of the head and the second returns lower, so the filled path
  // is a crescent of hair.
  hair.cubicTo(w * 0.2, h * 0.08, w * 0.8, h * 0.08, w * 0.76, h * 0.4);
  hair.cubicTo(w * 0.7, h * 0.22, w * 0.3, h * 0.22, w * 0.24, h * 0.4);
  p.drawPath(hair);
  p.setBrush(Qt::white);  // eyes
  p.drawEllipse(QRectF(w * 0.35, h * 0.37, w * 0.1, h * 0.045));
  p.drawEllipse(QRectF(w * 0.55, h * 0.37, w * 0.1, h * 0.045));
  p.setBrush(QColor(60, 90, 60));
  p.drawEllipse(QRectF(w * 0.38, h * 0.375, w * 0.04, h * 0.035));
  p.drawEllipse(QRectF(w * 0.58, h * 0.375, w * 0.04, h * 0.035));
  p.setPen(QPen(QColor(150, 90, 80), w * 0.012, Qt::SolidLine, Qt::RoundCap));  // nose and mouth
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(w * 0.5, h * 0.42), QPointF(w * 0.48, h * 0.5));
  // Qt arc angles are in sixteenths of a degree: the arc starts at 200° and spans 140°, the lower
  // part of the ellipse, which draws a smile.
  p.drawArc(QRectF(w * 0.4, h * 0.5, w * 0.2, h * 0.08), 200 * 16, 140 * 16);
  return image;
}

// The x positions are fixed pixels up to 440 and only the heights follow h, so the 480x120 call in
// main holds the whole stroke.
QImage Signature(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath path;
  path.moveTo(20, h * 0.7);
  path.cubicTo(40, 0, 70, h, 100, h * 0.4);
  path.cubicTo(120, 0, 140, h * 0.9, 170, h * 0.5);
  path.cubicTo(200, h * 0.1, 210, h * 0.8, 250, h * 0.6);
  path.cubicTo(290, h * 0.3, 300, h * 0.9, 340, h * 0.45);
  path.cubicTo(370, h * 0.2, 400, h * 0.8, 440, h * 0.55);
  p.drawPath(path);
  p.drawLine(QPointF(30, h * 0.85), QPointF(w - 40, h * 0.8));
  return image;
}

// Copied row by row because QImage scanlines are padded to a multiple of 4 bytes; the result is
// exactly width*height bytes, 128000 for a 320x400 print.
std::string Raw(const QImage& gray) {
  std::string out;
  for (int y = 0; y < gray.height(); ++y)
    out.append(reinterpret_cast<const char*>(gray.constScanLine(y)), static_cast<size_t>(gray.width()));
  return out;
}

// Encodes through Qt's image writers into memory; quality -1 keeps the writer's default. A failed
// encoding or an unknown format ends the program with status 1.
std::string Encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format, quality)) {
    std::fprintf(stderr, "vazi_make_demo: %s encoding failed\n", format);
    std::exit(1);
  }
  return bytes.toStdString();
}

// JPEG 2000 (JP2 file format) through OpenJPEG.
struct MemoryStream {
  // Output of the OpenJPEG stream: bytes grows as needed and position is the cursor that the three
  // callbacks below move.
  std::string bytes;
  size_t position = 0;
};

// Writes at the cursor, not at the end, so a write after a seek back overwrites in place; resize
// zero-fills any gap left by a skip past the end. Returning n reports that the whole write
// succeeded.
OPJ_SIZE_T StreamWrite(void* data, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (s->position + n > s->bytes.size()) s->bytes.resize(s->position + n);
  std::memcpy(s->bytes.data() + s->position, data, n);
  s->position += n;
  return n;
}
// Moves only the cursor; bytes grows when a later write reaches past the end.
OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  s->position = static_cast<size_t>(static_cast<OPJ_OFF_T>(s->position) + n);
  return n;
}
// Absolute seek that always reports success.
OPJ_BOOL StreamSeek(OPJ_OFF_T n, void* user) {
  static_cast<MemoryStream*>(user)->position = static_cast<size_t>(n);
  return OPJ_TRUE;
}

// Builds a one-component, 8-bit unsigned grey opj_image_t, copies the pixels in row order, and
// encodes one quality layer at 10:1 into a JP2 file held in memory.
std::string Jpeg2000(const QImage& gray) {
  const int w = gray.width(), h = gray.height();
  opj_image_cmptparm_t component{};
  component.dx = component.dy = 1;
  component.w = static_cast<OPJ_UINT32>(w);
  component.h = static_cast<OPJ_UINT32>(h);
  component.prec = 8;
  component.sgnd = 0;
  opj_image_t* image = opj_image_create(1, &component, OPJ_CLRSPC_GRAY);
  image->x1 = static_cast<OPJ_UINT32>(w);
  image->y1 = static_cast<OPJ_UINT32>(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image->comps[0].data[y * w + x] = gray.constScanLine(y)[x];
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 10;  // 10:1
  // Rate-based allocation, so tcp_rates[0] is read as a compression ratio.
  parameters.cp_disto_alloc = 1;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
  MemoryStream memory;
  // OPJ_FALSE makes this an output stream; no free function is given because memory lives in this
  // stack frame.
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(stream, &memory, nullptr);
  opj_stream_set_write_function(stream, StreamWrite);
  opj_stream_set_skip_function(stream, StreamSkip);
  opj_stream_set_seek_function(stream, StreamSeek);
  // The four steps run in this order; && stops at the first that fails, and the cleanup below
  // still runs before the exit.
  const bool ok = opj_setup_encoder(codec, &parameters, image) && opj_start_compress(codec, image, stream) &&
                  opj_encode(codec, stream) && opj_end_compress(codec, stream);
  // Stream, codec and image are released before ok is checked, on success and on failure alike.
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) {
    std::fprintf(stderr, "vazi_make_demo: JPEG 2000 encoding failed\n");
    std::exit(1);
  }
  return memory.bytes;
}

// A bare CCITT Group 4 stream: libtiff encodes one strip; its raw bytes are the stream.
std::string Group4(const QImage& picture) {
  const int w = picture.width(), h = picture.height();
  // libtiff writes to a named file, so a temporary file provides a unique name. It is closed so
  // that libtiff can reopen it by name, and QTemporaryFile removes it when it goes out of scope.
  QTemporaryFile file;
  if (!file.open()) std::exit(1);
  const QByteArray name = file.fileName().toLocal8Bit();
  file.close();
  TIFF* tiff = TIFFOpen(name.constData(), "w");
  if (!tiff) std::exit(1);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);  // a set bit is black
  TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  // All rows go in one strip, so strip 0 holds the whole image and its raw bytes are the complete
  // Group 4 stream.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(h));
  // One bit per pixel, rounded up to whole bytes: 480 pixels give 60 bytes. The row is cleared for
  // each line because only the set bits are written.
  std::vector<unsigned char> row(static_cast<size_t>((w + 7) / 8));
  for (int y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    // Expects 32-bit pixels, as Signature's RGB32 gives. A pixel darker than 128 sets its bit,
    // most significant bit first: x = 10 sets 0x20 in byte 1.
    const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < w; ++x)
      if (qGray(line[x]) < 128) row[static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
  }
  TIFFClose(tiff);
  // Reopened for reading so the strip is fetched as stored, without decoding it.
  tiff = TIFFOpen(name.constData(), "r");
  if (!tiff) std::exit(1);
  const tmsize_t size = TIFFRawStripSize(tiff, 0);
  std::string bytes(static_cast<size_t>(size), '\0');
  const tmsize_t got = TIFFReadRawStrip(tiff, 0, bytes.data(), size);
  TIFFClose(tiff);
  if (got <= 0) std::exit(1);
  // Trimmed to the number of bytes actually read.
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vazi_make_demo OUT.an2\n");
    return 2;
  }
  // The Qt application object exists before any image below is drawn or encoded.
  QGuiApplication app(argc, argv);

  // One finger per entry: idc is the record's IDC, fgp its finger position, and gca picks the
  // encoding in the switch below; the other members are Fingerprint's arguments.
  struct Print {
    int idc, fgp, gca;
    double turns, period, cx, cy, tilt;
  };
  const Print prints[] = {
      {1, 1, 0, 1.0, 7.5, 0.50, 0.48, 0.10},   // right thumb, raw gray
      {2, 2, 2, -1.0, 6.5, 0.48, 0.45, -0.05}, // right index, JPEG
      {3, 3, 4, 0.0, 6.8, 0.52, 0.50, 0.00},   // right middle, JPEG 2000
      {4, 6, 6, 2.0, 7.0, 0.50, 0.50, -0.12},  // left thumb, PNG
      {5, 7, 0, -2.0, 6.2, 0.47, 0.46, 0.08},  // left index, raw gray
  };
  const int printW = 320, printH = 400;
  std::vector<std::pair<int, std::string>> records;  // (type, bytes)
  std::string cnt;
  int count = 0;
  // Each record adds one CNT subfield made of RS, the type, US and the two-digit IDC: type 4 with
  // IDC 3 adds RS "4" US "03". records keeps the file order, which is also the CNT order.
  auto add = [&](int type, int idc, std::string bytes) {
    char idcText[8];
    std::snprintf(idcText, sizeof idcText, "%02d", idc);
    cnt += RS + std::to_string(type) + US + idcText;
    records.push_back({type, std::move(bytes)});
    ++count;
  };

  // Type-2 takes IDC 0, so its field 2 is "00"; field 2 of each tagged record repeats the IDC
  // given to add.
  add(2, 0, TaggedWithLen(2, {{2, "00"}, {18, "DEMO, SYNTHETIC"}, {20, "VAZI zidiru demo"}, {22, "19800229"},
                              {24, "X"}, {39, "Drawn by the viewer's build"}}));
  for (const Print& p : prints) {
    const QImage gray = Fingerprint(printW, printH, p.turns, p.period, p.cx, p.cy, p.tilt);
    std::string data;
    // gca 0, 2 and 4 select raw, JPEG and JPEG 2000; any other value, here 6, gives PNG.
    switch (p.gca) {
      case 0: data = Raw(gray); break;
      case 2: data = Encoded(gray, "JPG", 85); break;
      case 4: data = Jpeg2000(gray); break;
      default: data = Encoded(gray, "PNG"); break;
    }
    add(4, p.idc, Type4(p.idc, 0, p.fgp, printW, printH, p.gca, data));
  }
  {
    const QImage signature = Signature(480, 120);
    // Signature record with IDC 6 and SRT 1, holding the bare Group 4 stream.
    add(8, 6, Type8(6, 1, signature.width(), signature.height(), Group4(signature)));
  }
  {
    const QImage face = Face(360, 450);
    // Fields 6 and 7 repeat the face's 360x450 size and must change with it. The JPEG bytes go in
    // field 999, which is the last field, and LEN counts all of their bytes.
    add(10, 7, TaggedWithLen(10, {{2, "07"}, {3, "FACE"}, {4, "VAZIDEMO"}, {5, "20240115"}, {6, "360"},
                                  {7, "450"}, {8, "0"}, {9, "1"}, {10, "1"}, {11, "JPEGB"}, {12, "YCC"},
                                  {20, "F"}, {999, Encoded(face, "JPG", 88)}}));
  }
  {
    // The latent reuses the print generator, off-centre and tilted; fields 6 and 7 of its record
    // repeat its 300x300 size.
    const QImage latent = Fingerprint(300, 300, 1.5, 6.0, 0.35, 0.6, 0.4);
    add(13, 8, TaggedWithLen(13, {{2, "08"}, {3, "4"}, {4, "VAZIDEMO"}, {5, "20240115"}, {6, "300"}, {7, "300"},
                                  {8, "1"}, {9, "500"}, {10, "500"}, {11, "PNG"}, {12, "8"}, {13, "0"},
                                  {999, Encoded(latent, "PNG")}}));
  }
  {
    // Four minutiae joined by RS, each made of four items joined by US.
    const std::string mrc = "001" + US + "01600200090" + US + "60" + US + "A" + RS + "002" + US + "01200180045" +
                            US + "55" + US + "B" + RS + "003" + US + "02000260270" + US + "70" + US + "A" + RS +
                            "004" + US + "01400300180" + US + "40" + US + "B";
    add(9, 1, TaggedWithLen(9, {{2, "01"}, {3, "0"}, {4, "S"}, {5, "VAZIDEMO"}, {6, "01"}, {7, "T" + US + "WU"},
                                {10, "4"}, {11, "0"}, {12, mrc}}));
  }

  // Built last because field 3 needs the final count and CNT list, but written first. Field 3 is
  // "1", US and 10 (the count of the other records), followed by one subfield per record.
  const std::string type1 =
      TaggedWithLen(1, {{2, "0400"}, {3, "1" + US + std::to_string(count) + cnt}, {4, "DEMO"}, {5, "20240115"},
                        {6, "4"}, {7, "DEMO00000"}, {8, "VAZIDEMO0"}, {9, "VAZI-DEMO-0001"}, {11, "19.69"},
                        {12, "19.69"}});
  // Truncates any existing file; binary mode writes the separator and image bytes unchanged.
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << type1;
  for (const auto& r : records) out << r.second;
  out.close();
  // Checked after close, so a failed open, write or final flush is reported here.
  if (!out) {
    std::fprintf(stderr, "vazi_make_demo: unable to write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
