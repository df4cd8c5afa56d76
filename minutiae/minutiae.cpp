/*
 * Reads minutiae, cores and deltas from a Type-9 record in up to four codings (fields 9.012,
 * 9.023, 9.137 and 9.331) and places them in pixel coordinates of the image record that shares the
 * record's IDC. Reader walks a field's RS-separated subfields and their US-separated items, skips
 * malformed entries and files a capped number of notices per record. ReadMinutiae fills one
 * CodingData per coding present and picks the one to show. When an image is known, it scales each
 * coding with its own Transform through Place. FindAssociatedImage and DescribeImage find that
 * image and work out its pixels per millimetre from the Type-1 record or from the image's own
 * scale fields.
 */
#include "minutiae.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "nist_engine.h"

namespace minutiae {
namespace {

// RS (0x1E) separates the subfields of a field and US (0x1F) the items of a subfield.
constexpr char kRsChar = 0x1E;
constexpr char kUsChar = 0x1F;

// Splits on one separator without allocating the pieces.
void Split(std::string_view text, char sep, std::vector<std::string_view>& out) {
  // The caller's vector is reused across calls. An empty text gives one empty piece, and a
  // trailing separator gives a trailing empty piece: "a", US, "b", US gives "a", "b", "".
  out.clear();
  size_t start = 0;
  while (true) {
    const size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return;
    }
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Reads exactly count decimal digits starting at from, and leaves value untouched on failure. For
// "01230456090", (0, 4) gives 123, (4, 4) gives 456 and (8, 3) gives 90; characters past the last
// field are not looked at.
bool Digits(std::string_view s, size_t from, size_t count, int& value) {
  if (s.size() < from + count) return false;
  int v = 0;
  for (size_t i = from; i < from + count; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// Integers of items: coordinates and counts stay well inside this.
bool Int(std::string_view s, int& value) {
  // Text longer than nine characters is rejected, so any accepted number fits in an int.
  s = Trim(s);
  int v = 0;
  if (s.empty() || s.size() > 9 || !NistTextToInt(s, v)) return false;
  value = v;
  return true;
}

double PositiveNumber(std::string_view s) {
  s = Trim(s);
  double v = 0;
  // The whole text must parse. Every failure, and any value that is not finite, is at most zero or
  // is above 1e6, gives 0, which callers read as unknown.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v <= 0 || v > 1e6) return 0;
  return v;
}

double NormalDegrees(double theta) {
  // std::fmod keeps the sign of theta, so -90 stays -90 and becomes 270. A tiny negative input
  // such as -1e-20 rounds to 360.0 when 360 is added, and the last test maps that to 0.
  double t = std::fmod(theta, 360.0);
  if (t < 0) t += 360.0;
  return t >= 360.0 ? 0.0 : t;
}

// Pixels per millimetre from a scale unit and a pixel scale: SLC 1 is pixels
// per inch, 2 pixels per centimetre.
double Ppmm(std::string_view slc, std::string_view scale) {
  int unit = 0;
  if (!Int(slc, unit)) return 0;
  const double v = PositiveNumber(scale);
  // For example, 500 pixels per inch gives 500 / 25.4 ≈ 19.69, and 197 per centimetre gives 19.7.
  // A bad scale makes v 0, so the result is 0 as well.
  if (unit == 1) return v / 25.4;
  if (unit == 2) return v / 10.0;
  return 0;
}

std::string Tag(int field) {
  char text[16];
  // For example, field 12 gives "9.012" and field 331 gives "9.331".
  std::snprintf(text, sizeof text, "9.%03d", field);
  return text;
}

class Reader {
 public:
  Reader(const NistRecord& rec, RecordMinutiae& out) : rec_(rec), out_(out) {}

  void Notice(const std::string& text) {
    // Counted per Reader, so per record. Past the limit, one summary line is added and later
    // notices are dropped.
    ++notices_;
    if (notices_ <= kMaxNoticesPerRecord) {
      out_.notices.push_back("Type-9 record IDC " + rec_.IDC + ": " + text);
    } else if (notices_ == kMaxNoticesPerRecord + 1) {
      out_.notices.push_back("Type-9 record IDC " + rec_.IDC + ": further malformed items skipped");
    }
  }

  const std::string& Field(int n) const { return rec_.fieldGrid.Value(n); }

  // Runs `each` over the subfields (RS) of a field, up to `cap`, with their
  // items (US). Nothing is held per subfield, so a huge field costs no memory.
  template <typename Each>
  void ForEachSubfield(int field, int cap, const char* what, Each each) {
    // The view refers to the record's own string and is valid while rec_ is.
    std::string_view value = Field(field);
    // Separators closing the value leave no subfield.
    while (!value.empty() && (value.back() == kRsChar || Trim(value.substr(value.size() - 1)).empty()))
      value.remove_suffix(1);
    if (value.empty()) return;
    std::vector<std::string_view> items;
    size_t start = 0;
    for (int read = 0;; ++read) {
      // At the cap, total is the subfields already read, plus the one at start, plus every RS
      // after it. With cap 2 and subfields a, b, c, d, start is at c, one RS follows, and 2 + 1 +
      // 1 = 4 is reported.
      if (read == cap) {
        const size_t total = static_cast<size_t>(read) + 1 + static_cast<size_t>(std::count(
                                 value.begin() + static_cast<std::ptrdiff_t>(start), value.end(), kRsChar));
        Notice("field " + Tag(field) + " holds " + std::to_string(total) + " " + what + "; only the first " +
               std::to_string(cap) + " are read");
        return;
      }
      const size_t at = value.find(kRsChar, start);
      // Split always yields at least one piece, so items[0] exists in every callback.
      Split(value.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start), kUsChar, items);
      // Ordinals start at 1 and count every subfield, including those the callback skips.
      each(read + 1, items);
      if (at == std::string_view::npos) return;
      start = at + 1;
    }
  }

  // 9.012 and 9.023: index, XXXXYYYYTTT, quality, type, ridge counts.
  void StandardLike(CodingData& c) {
    ForEachSubfield(c.field, kMaxPoints, "minutiae", [&](int ordinal, const std::vector<std::string_view>& items) {
      Minutia m;
      auto where = [&] { return "minutia " + std::to_string(ordinal) + " of field " + Tag(c.field); };
      if (!Int(items[0], m.index)) {
        Notice(where() + " skipped: the index is not a number");
        return;
      }
      const std::string_view xyt = items.size() > 1 ? Trim(items[1]) : std::string_view();
      // For "01230456090" this gives x 123, y 456 and theta 90. Anything shorter than 11
      // characters, or holding a non-digit, skips the minutia.
      if (!Digits(xyt, 0, 4, m.nativeX) || !Digits(xyt, 4, 4, m.nativeY) || !Digits(xyt, 8, 3, m.nativeTheta)) {
        Notice(where() + " skipped: the position is not XXXXYYYYTTT");
        return;
      }
      // 360 occurs in real records for 0.
      if (m.nativeTheta > 360) {
        Notice(where() + " skipped: theta is above 360");
        return;
      }
      // An empty quality item leaves the default quality; a quality that is not a number is stored
      // as -1.
      if (items.size() > 2 && !Trim(items[2]).empty() && !Int(items[2], m.quality)) {
        m.quality = -1;
        Notice(where() + ": the quality is not a number");
      }
      if (items.size() > 3) {
        const std::string_view k = Trim(items[3]);
        // With no type item the default kind stays; an empty item or "D" means undetermined.
        if (k == "A") m.kind = Kind::kRidgeEnding;
        else if (k == "B") m.kind = Kind::kBifurcation;
        else if (k == "C") m.kind = Kind::kCompound;
        else if (k == "D" || k.empty()) m.kind = Kind::kUndetermined;
        else Notice(where() + ": unknown type designation");
      }
      // Ridge counts start at the fifth item and stop at kMaxRidgeCounts stored entries. Empty
      // items are passed over, and malformed ones give a notice.
      for (size_t i = 4; i < items.size() && m.ridgeCounts.size() < kMaxRidgeCounts; ++i) {
        const std::string_view rc = Trim(items[i]);
        if (rc.empty()) continue;
        const size_t comma = rc.find(',');
        RidgeCount r;
        if (comma == std::string_view::npos || !Int(rc.substr(0, comma), r.neighbour) ||
            !Int(rc.substr(comma + 1), r.count)) {
          Notice(where() + ": a ridge count is not \"neighbour,count\"");
          continue;
        }
        m.ridgeCounts.push_back(r);
      }
      // x and y start as the native values; Place overwrites them when an image is known.
      m.x = m.nativeX;
      m.y = m.nativeY;
      // IAFIS directions are turned half a circle: a native 90 becomes 270, and 360 becomes 540,
      // which folds to 180. A standard 360 folds to 0.
      m.theta = NormalDegrees(c.coding == Coding::kIafis ? m.nativeTheta + 180.0 : m.nativeTheta);
      c.points.push_back(std::move(m));
    });
  }

  // Cores and deltas written XXXXYYYY (9.008, 9.009, 9.021, 9.022), a
  // direction following in the same item or the next one.
  void PackedSingular(int field, Coding coding, std::vector<SingularPoint>& out) {
    ForEachSubfield(field, kMaxSingularPoints, "points", [&](int ordinal, const std::vector<std::string_view>& items) {
      const std::string_view xy = Trim(items[0]);
      SingularPoint p;
      if (!Digits(xy, 0, 4, p.nativeX) || !Digits(xy, 4, 4, p.nativeY)) {
        Notice("point " + std::to_string(ordinal) + " of field " + Tag(field) + " skipped: not XXXXYYYY");
        return;
      }
      int theta = 0;
      // The direction is taken from characters 8 to 10 of the same item first, then from the next
      // item. When neither is there, hasTheta keeps its default.
      if (Digits(xy, 8, 3, theta) || (items.size() > 1 && Int(items[1], theta))) {
        p.hasTheta = true;
        p.theta = NormalDegrees(coding == Coding::kIafis ? theta + 180.0 : theta);
      }
      p.x = p.nativeX;
      p.y = p.nativeY;
      out.push_back(p);
    });
  }

  // Cores and deltas as items X, Y, direction (9.139, 9.140, 9.320, 9.321).
  void ItemSingular(int field, double thetaScale, std::vector<SingularPoint>& out) {
    ForEachSubfield(field, kMaxSingularPoints, "points", [&](int ordinal, const std::vector<std::string_view>& items) {
      SingularPoint p;
      if (items.size() < 2 || !Int(items[0], p.nativeX) || !Int(items[1], p.nativeY)) {
        Notice("point " + std::to_string(ordinal) + " of field " + Tag(field) + " skipped: no X and Y");
        return;
      }
      int theta = 0;
      if (items.size() > 2 && Int(items[2], theta)) {
        p.hasTheta = true;
        // thetaScale is 2 for the INCITS fields, where 45 means 90 degrees, and 1 for the EFS
        // fields.
        p.theta = NormalDegrees(theta * thetaScale);
      }
      p.x = p.nativeX;
      p.y = p.nativeY;
      out.push_back(p);
    });
  }

  // 9.137: index, X, Y, theta (2 degrees), type, quality; 9.138 ridge counts.
  void Incits(CodingData& c) {
    ForEachSubfield(c.field, kMaxPoints, "minutiae", [&](int ordinal, const std::vector<std::string_view>& items) {
      Minutia m;
      auto where = [&] { return "minutia " + std::to_string(ordinal) + " of field 9.137"; };
      if (items.size() < 4 || !Int(items[0], m.index) || !Int(items[1], m.nativeX) || !Int(items[2], m.nativeY) ||
          !Int(items[3], m.nativeTheta)) {
        Notice(where() + " skipped: index, X, Y and theta are not all numbers");
        return;
      }
      // INCITS directions are in units of 2 degrees, so 0 to 180 covers the circle; 180 becomes
      // 360, which folds to 0.
      if (m.nativeTheta < 0 || m.nativeTheta > 180) {
        Notice(where() + " skipped: theta is outside 0 to 180");
        return;
      }
      int type = 0;
      if (items.size() > 4 && Int(items[4], type)) {
        if (type == 1) m.kind = Kind::kRidgeEnding;
        else if (type == 2) m.kind = Kind::kBifurcation;
        else if (type != 0) Notice(where() + ": unknown minutia type");
      }
      if (items.size() > 5 && !Trim(items[5]).empty() && !Int(items[5], m.quality)) {
        m.quality = -1;
        Notice(where() + ": the quality is not a number");
      }
      m.x = m.nativeX;
      m.y = m.nativeY;
      m.theta = NormalDegrees(m.nativeTheta * 2.0);
      c.points.push_back(std::move(m));
    });
    // Ridge counts of 9.138 are tied to points already read from 9.137 through their index.
    // emplace keeps the first point of a repeated index.
    if (Trim(Field(138)).empty()) return;
    std::unordered_map<int, size_t> byIndex;
    for (size_t i = 0; i < c.points.size(); ++i) byIndex.emplace(c.points[i].index, i);
    ForEachSubfield(138, kMaxPoints * 4, "ridge counts", [&](int, const std::vector<std::string_view>& items) {
      int from = 0;
      RidgeCount r;
      // Malformed rows and rows naming an unknown index are dropped without a notice.
      if (items.size() < 3 || !Int(items[0], from) || !Int(items[1], r.neighbour) || !Int(items[2], r.count)) return;
      const auto it = byIndex.find(from);
      if (it == byIndex.end()) return;
      std::vector<RidgeCount>& list = c.points[it->second].ridgeCounts;
      if (list.size() < kMaxRidgeCounts) list.push_back(r);
    });
  }

  // 9.331: X, Y, theta, type (E ending, B bifurcation, X unknown), more.
  void Efs(CodingData& c) {
    ForEachSubfield(c.field, kMaxPoints, "minutiae", [&](int ordinal, const std::vector<std::string_view>& items) {
      Minutia m;
      // EFS items carry no index, so the subfield ordinal stands in as the index.
      m.index = ordinal;
      auto where = [&] { return "minutia " + std::to_string(ordinal) + " of field 9.331"; };
      if (items.size() < 3 || !Int(items[0], m.nativeX) || !Int(items[1], m.nativeY) || !Int(items[2], m.nativeTheta)) {
        Notice(where() + " skipped: X, Y and theta are not all numbers");
        return;
      }
      if (m.nativeTheta < 0 || m.nativeTheta > 360) {
        Notice(where() + " skipped: theta is outside 0 to 360");
        return;
      }
      if (items.size() > 3) {
        const std::string_view k = Trim(items[3]);
        if (k == "E") m.kind = Kind::kRidgeEnding;
        else if (k == "B") m.kind = Kind::kBifurcation;
        else if (k != "X" && !k.empty()) Notice(where() + ": unknown minutia type");
      }
      m.x = m.nativeX;
      m.y = m.nativeY;
      m.theta = NormalDegrees(m.nativeTheta);
      c.points.push_back(std::move(m));
    });
  }

 private:
  const NistRecord& rec_;
  RecordMinutiae& out_;
  int notices_ = 0;
};

// Linear placement: pixel = (native + offset) * scale, y optionally flipped.
struct Transform {
  double sx = 1, sy = 1;
  double ox = 0, oy = 0;
  bool flipY = false;
  double height = 0;
  void Apply(double nx, double ny, double& x, double& y) const {
    x = (nx + ox) * sx;
    // With flipY, y is measured up from the bottom. For height 600, native y 100 and sy 0.2, the
    // result is 600 - 20 = 580.
    y = flipY ? height - (ny + oy) * sy : (ny + oy) * sy;
  }
};

void Place(CodingData& c, const Transform& t) {
  for (Minutia& m : c.points) t.Apply(m.nativeX, m.nativeY, m.x, m.y);
  for (SingularPoint& p : c.cores) t.Apply(p.nativeX, p.nativeY, p.x, p.y);
  for (SingularPoint& p : c.deltas) t.Apply(p.nativeX, p.nativeY, p.x, p.y);
  // Codings that Place never sees keep their native coordinates in x and y.
  c.placed = true;
}

}  // namespace

const char* CodingName(Coding coding) {
  switch (coding) {
    case Coding::kStandard: return "standard";
    case Coding::kIafis: return "iafis";
    case Coding::kIncits378: return "incits378";
    case Coding::kEfs: return "efs";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kRidgeEnding: return "ending";
    case Kind::kBifurcation: return "bifurcation";
    case Kind::kCompound: return "compound";
    case Kind::kUndetermined: return "undetermined";
  }
  return "";
}

const char* KindLetter(Kind kind) {
  switch (kind) {
    case Kind::kRidgeEnding: return "A";
    case Kind::kBifurcation: return "B";
    case Kind::kCompound: return "C";
    case Kind::kUndetermined: return "D";
  }
  return "";
}

const CodingData* RecordMinutiae::Find(Coding coding) const {
  for (const CodingData& c : codings)
    if (c.coding == coding) return &c;
  return nullptr;
}

Type1Resolution Type1ResolutionOf(const NistTransaction& tx) {
  // Fields 1.011 and 1.012, each 0 when missing or not a positive number.
  return {PositiveNumber(tx.type1Grid.Value(11)), PositiveNumber(tx.type1Grid.Value(12))};
}

AssociatedImage DescribeImage(const NistRecord& image, int index, const Type1Resolution& t1) {
  AssociatedImage a;
  a.type = image.recordType;
  a.index = index;
  a.idc = image.IDC;
  a.record = &image;
  int v = 0;
  // Width and height keep their defaults when the field is missing, is not a number or is not
  // positive.
  if (Int(image.HLL, v) && v > 0) a.width = v;
  if (Int(image.VLL, v) && v > 0) a.height = v;
  if (a.type >= 3 && a.type <= 6) {
    int isr = 0;
    // Types 3 to 6 take their resolution from the Type-1 record. ntr is used when ISR is 1 and ntr
    // is known, otherwise nsr.
    const double r = Int(image.ISR, isr) && isr == 1 && t1.ntr > 0 ? t1.ntr : t1.nsr;
    a.ppmmX = a.ppmmY = r;
  } else {
    a.ppmmX = Ppmm(image.SLC, image.HPS);
    a.ppmmY = Ppmm(image.SLC, image.VPS);
    // When either axis cannot be read from SLC, HPS and VPS, both fall back to nsr, which may
    // itself be 0.
    if (a.ppmmX <= 0 || a.ppmmY <= 0) a.ppmmX = a.ppmmY = t1.nsr;
  }
  return a;
}

std::optional<AssociatedImage> FindAssociatedImage(const NistTransaction& tx, const NistRecord& type9) {
  int idc = 0;
  // A Type-9 record whose IDC is not a number has no associated image.
  if (!Int(type9.IDC, idc)) return std::nullopt;
  const Type1Resolution t1 = Type1ResolutionOf(tx);
  // The first match wins, in this order of types and then by list position. index is the position
  // in that type's list.
  for (int type : {3, 4, 5, 6, 13, 14, 15}) {
    const RecordTypeState* state = tx.Type(type);
    if (!state) continue;
    for (size_t i = 0; i < state->list.size(); ++i) {
      const NistRecord& rec = *state->list[i];
      int other = 0;
      if (Int(rec.IDC, other) && other == idc) return DescribeImage(rec, static_cast<int>(i), t1);
    }
  }
  return std::nullopt;
}

RecordMinutiae ReadMinutiae(const NistRecord& rec, const AssociatedImage* image) {
  RecordMinutiae out;
  if (image) out.image = *image;
  Reader r(rec, out);
  // A field counts as present only when it holds something besides whitespace.
  auto has = [&rec](int field) { return !Trim(rec.fieldGrid.Value(field)).empty(); };

  if (has(12)) {
    CodingData c;
    c.coding = Coding::kStandard;
    c.field = 12;
    r.StandardLike(c);
    r.PackedSingular(8, Coding::kStandard, c.cores);
    r.PackedSingular(9, Coding::kStandard, c.deltas);
    out.codings.push_back(std::move(c));
  }
  if (has(23)) {
    CodingData c;
    c.coding = Coding::kIafis;
    c.field = 23;
    r.StandardLike(c);
    r.PackedSingular(21, Coding::kIafis, c.cores);
    r.PackedSingular(22, Coding::kIafis, c.deltas);
    out.codings.push_back(std::move(c));
  }
  if (has(137)) {
    CodingData c;
    c.coding = Coding::kIncits378;
    c.field = 137;
    r.Incits(c);
    r.ItemSingular(139, 2.0, c.cores);
    r.ItemSingular(140, 2.0, c.deltas);
    out.codings.push_back(std::move(c));
  }
  if (has(331)) {
    CodingData c;
    c.coding = Coding::kEfs;
    c.field = 331;
    r.Efs(c);
    r.ItemSingular(320, 1.0, c.cores);
    r.ItemSingular(321, 1.0, c.deltas);
    out.codings.push_back(std::move(c));
  }

  // Which coding is shown: standard only under FMT "S", then the others in order.
  for (size_t i = 0; i < out.codings.size() && out.chosen < 0; ++i)
    if (out.codings[i].coding != Coding::kStandard || Trim(rec.FMT) == "S") out.chosen = static_cast<int>(i);
  // A lone standard coding under any other FMT is still chosen.
  if (out.chosen < 0 && !out.codings.empty()) out.chosen = 0;

  if (!image) return out;
  double px = image->ppmmX, py = image->ppmmY;
  bool assumed = false;
  // When either axis is unknown, both use kDefaultPpmm. The notice at the end appears only if a
  // coding was scaled with it.
  if (px <= 0 || py <= 0) {
    px = py = kDefaultPpmm;
    assumed = true;
  }
  bool usedAssumed = false;
  for (CodingData& c : out.codings) {
    Transform t;
    switch (c.coding) {
      case Coding::kStandard:
        // Flipping needs the height. Without it this coding is not placed at all: continue skips
        // Place.
        if (image->height <= 0) {
          r.Notice("the image record gives no height; standard minutiae are not placed");
          continue;
        }
        // Native units here are hundredths of a millimetre. At 19.685 pixels per millimetre,
        // native 1000 gives 196.85 pixels.
        t.sx = px / 100.0;
        t.sy = py / 100.0;
        t.flipY = true;
        t.height = image->height;
        usedAssumed = usedAssumed || assumed;
        break;
      case Coding::kIafis:
        t.sx = px / 100.0;
        t.sy = py / 100.0;
        usedAssumed = usedAssumed || assumed;
        break;
      case Coding::kIncits378: {
        // Pixels of the coding's own image: rescaled only when both resolutions are known.
        const double ix = Ppmm(r.Field(130), r.Field(131)), iy = Ppmm(r.Field(130), r.Field(132));
        if (ix > 0 && iy > 0 && !assumed) {
          t.sx = px / ix;
          t.sy = py / iy;
        }
        break;
      }
      case Coding::kEfs: {
        // Coordinates are relative to the region of interest; 9.300 places it.
        std::vector<std::string_view> roi;
        // Items 2 and 3 of 9.300 are the offsets of the region, in native units, added before
        // scaling. Without both, the offsets stay 0.
        Split(r.Field(300), kUsChar, roi);
        int hof = 0, vof = 0;
        if (roi.size() > 3 && Int(roi[2], hof) && Int(roi[3], vof)) {
          t.ox = hof;
          t.oy = vof;
        }
        t.sx = px / 100.0;
        t.sy = py / 100.0;
        usedAssumed = usedAssumed || assumed;
        break;
      }
    }
    Place(c, t);
  }
  if (usedAssumed) r.Notice("the image record gives no resolution; 500 pixels per inch assumed");
  return out;
}

RecordMinutiae ReadRecordMinutiae(const NistTransaction& tx, const NistRecord& type9) {
  const std::optional<AssociatedImage> image = FindAssociatedImage(tx, type9);
  return ReadMinutiae(type9, image ? &*image : nullptr);
}

std::vector<RecordMinutiae> MinutiaeOnImage(const NistTransaction& tx, int type, int index) {
  std::vector<RecordMinutiae> out;
  const RecordTypeState* t9 = tx.Type(9);
  // Only types 3 to 6 and 13 to 15 can be associated images; any other type gives an empty list.
  if (!t9 || (type < 3 || (type > 6 && type < 13) || type > 15)) return out;
  const RecordTypeState* images = tx.Type(type);
  int idc = 0;
  if (!images || index < 0 || static_cast<size_t>(index) >= images->list.size() ||
      !Int(images->list[static_cast<size_t>(index)]->IDC, idc))
    return out;
  for (const auto& rec : t9->list) {
    // Cheap test first: only records of the same IDC can point here.
    int own = 0;
    if (!Int(rec->IDC, own) || own != idc) continue;
    // FindAssociatedImage confirms that this image is the first match for the IDC. A record whose
    // IDC first matches an image of another type, or an earlier one in the list, is left out.
    const std::optional<AssociatedImage> image = FindAssociatedImage(tx, *rec);
    if (image && image->type == type && image->index == index) out.push_back(ReadMinutiae(*rec, &*image));
  }
  return out;
}

std::string NoImageText(const NistRecord& type9) {
  // The IDC is quoted as the raw text of the record, untrimmed.
  return "No image record with IDC " + type9.IDC + " in this transaction";
}

}  // namespace minutiae
