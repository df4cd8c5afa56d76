// Bare T.6 (Group 4) stream decoder. The run-length codes are those of
// ITU-T T.4; the two-dimensional coding follows ITU-T T.6.

#include "imaging/group4/group4.h"

#include <cstdint>
#include <string>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace {

// One entry of a T.4 code table: the code as a string of '0' and '1' characters, read from the
// first character, and the run length it stands for.
struct RunCode {
    const char* bits;
    int run;
};

// T.4 white terminating (0-63) and make-up (64-1728) codes.
constexpr RunCode kWhiteCodes[] = {
    {"00110101", 0},   {"000111", 1},     {"0111", 2},       {"1000", 3},       {"1011", 4},
    {"1100", 5},       {"1110", 6},       {"1111", 7},       {"10011", 8},      {"10100", 9},
    {"00111", 10},     {"01000", 11},     {"001000", 12},    {"000011", 13},    {"110100", 14},
    {"110101", 15},    {"101010", 16},    {"101011", 17},    {"0100111", 18},   {"0001100", 19},
    {"0001000", 20},   {"0010111", 21},   {"0000011", 22},   {"0000100", 23},   {"0101000", 24},
    {"0101011", 25},   {"0010011", 26},   {"0100100", 27},   {"0011000", 28},   {"00000010", 29},
    {"00000011", 30},  {"00011010", 31},  {"00011011", 32},  {"00010010", 33},  {"00010011", 34},
    {"00010100", 35},  {"00010101", 36},  {"00010110", 37},  {"00010111", 38},  {"00101000", 39},
    {"00101001", 40},  {"00101010", 41},  {"00101011", 42},  {"00101100", 43},  {"00101101", 44},
    {"00000100", 45},  {"00000101", 46},  {"00001010", 47},  {"00001011", 48},  {"01010010", 49},
    {"01010011", 50},  {"01010100", 51},  {"01010101", 52},  {"00100100", 53},  {"00100101", 54},
    {"01011000", 55},  {"01011001", 56},  {"01011010", 57},  {"01011011", 58},  {"01001010", 59},
    {"01001011", 60},  {"00110010", 61},  {"00110011", 62},  {"00110100", 63},
    {"11011", 64},     {"10010", 128},    {"010111", 192},   {"0110111", 256},  {"00110110", 320},
    {"00110111", 384}, {"01100100", 448}, {"01100101", 512}, {"01101000", 576}, {"01100111", 640},
    {"011001100", 704},  {"011001101", 768},  {"011010010", 832},  {"011010011", 896},
    {"011010100", 960},  {"011010101", 1024}, {"011010110", 1088}, {"011010111", 1152},
    {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344}, {"011011011", 1408},
    {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

// T.4 black terminating (0-63) and make-up (64-1728) codes.
constexpr RunCode kBlackCodes[] = {
    {"0000110111", 0},    {"010", 1},           {"11", 2},            {"10", 3},
    {"011", 4},           {"0011", 5},          {"0010", 6},          {"00011", 7},
    {"000101", 8},        {"000100", 9},        {"0000100", 10},      {"0000101", 11},
    {"0000111", 12},      {"00000100", 13},     {"00000111", 14},     {"000011000", 15},
    {"0000010111", 16},   {"0000011000", 17},   {"0000001000", 18},   {"00001100111", 19},
    {"00001101000", 20},  {"00001101100", 21},  {"00000110111", 22},  {"00000101000", 23},
    {"00000010111", 24},  {"00000011000", 25},  {"000011001010", 26}, {"000011001011", 27},
    {"000011001100", 28}, {"000011001101", 29}, {"000001101000", 30}, {"000001101001", 31},
    {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34}, {"000011010011", 35},
    {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43},
    {"000001010100", 44}, {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47},
    {"000001100100", 48}, {"000001100101", 49}, {"000001010010", 50}, {"000001010011", 51},
    {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54}, {"000000100111", 55},
    {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320},  {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216},
    {"0000001010010", 1280}, {"0000001010011", 1344}, {"0000001010100", 1408},
    {"0000001010101", 1472}, {"0000001011010", 1536}, {"0000001011011", 1600},
    {"0000001100100", 1664}, {"0000001100101", 1728},
};

// T.4 extended make-up codes, shared by both colours.
constexpr RunCode kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Binary code tree walked one input bit at a time (0 to child[0], 1 to child[1]).
class CodeTree {
public:
    // Builds one tree from two tables, a colour's own codes and the shared extended make-up codes,
    // with node 0 as the root; tables that are not prefix-free leave valid() false.
    CodeTree(const RunCode* a, std::size_t na, const RunCode* b, std::size_t nb)
    {
        nodes_.push_back(Node{});
        for (std::size_t i = 0; i < na; ++i) add(a[i]);
        for (std::size_t i = 0; i < nb; ++i) add(b[i]);
    }
    bool valid() const { return valid_; }

    // Child of node for the given bit, or -1 when the code does not exist.
    int step(int node, int bit) const { return nodes_[node].child[bit]; }
    // Run length at a leaf, -1 at an inner node.
    int value(int node) const { return nodes_[node].run; }

private:
    struct Node {
        int child[2] = {-1, -1};
        int run = -1;
    };

    // The check after the loop catches what the in-loop check cannot: the same code added twice,
    // or this code being a prefix of a longer one added earlier.
    void add(const RunCode& code)
    {
        int node = 0;
        for (const char* p = code.bits; *p; ++p) {
            if (nodes_[node].run >= 0) valid_ = false;  // a shorter code is a prefix of this one
            const int bit = *p == '1' ? 1 : 0;
            if (nodes_[node].child[bit] < 0) {
                // The index is taken before push_back, so it names the node appended next; links
                // are indices because push_back may reallocate and invalidate references.
                nodes_[node].child[bit] = static_cast<int>(nodes_.size());
                nodes_.push_back(Node{});
            }
            node = nodes_[node].child[bit];
        }
        if (nodes_[node].run >= 0 || nodes_[node].child[0] >= 0 || nodes_[node].child[1] >= 0)
            valid_ = false;
        nodes_[node].run = code.run;
    }

    std::vector<Node> nodes_;
    bool valid_ = true;
};

// Built once, on first use, as a function-local static, whose initialization C++11 and later make
// thread-safe.
const CodeTree& whiteTree()
{
    static const CodeTree tree(kWhiteCodes, std::size(kWhiteCodes), kExtendedCodes, std::size(kExtendedCodes));
    return tree;
}

const CodeTree& blackTree()
{
    static const CodeTree tree(kBlackCodes, std::size(kBlackCodes), kExtendedCodes, std::size(kExtendedCodes));
    return tree;
}

// Reads from the most significant bit of each byte downward; pos_ counts bits from the start of
// the data.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t bytes) : data_(data), bits_(bytes * 8) {}

    // Next bit, or -1 at the end of the data.
    int bit()
    {
        if (pos_ >= bits_) return -1;
        // Example: at pos_ 10, byte 1 is shifted right by 7 - 2 = 5, bringing its third bit from
        // the top to bit 0.
        const int b = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
        ++pos_;
        return b;
    }
    // Checks the unread bits without consuming them; used after the last line to accept trailing
    // zero padding.
    bool restAllZero() const
    {
        for (std::size_t p = pos_; p < bits_; ++p)
            if ((data_[p >> 3] >> (7 - (p & 7))) & 1) return false;
        return true;
    }
    std::size_t remaining() const { return bits_ - pos_; }

private:
    const unsigned char* data_;
    std::size_t bits_;
    std::size_t pos_ = 0;
};

// Sets n bits from bit position bitpos to 1 for black or 0 for white, bits numbered from the top
// of each byte; the caller must make out hold bitpos + n bits. Single bits up to a byte boundary,
// then whole bytes by memset, then the leftover bits. Example: bitpos 5 and n 20 write 3 bits,
// fill 2 bytes, then write 1 bit.
void writeRun(unsigned char* out, std::size_t bitpos, std::size_t n, bool black)
{
    while (n > 0 && (bitpos & 7) != 0) {
        const unsigned char mask = static_cast<unsigned char>(0x80u >> (bitpos & 7));
        if (black) out[bitpos >> 3] |= mask;
        else out[bitpos >> 3] &= static_cast<unsigned char>(~mask);
        ++bitpos;
        --n;
    }
    const std::size_t whole = n >> 3;
    if (whole > 0) {
        std::memset(out + (bitpos >> 3), black ? 0xFF : 0x00, whole);
        bitpos += whole * 8;
        n &= 7;
    }
    while (n > 0) {
        const unsigned char mask = static_cast<unsigned char>(0x80u >> (bitpos & 7));
        if (black) out[bitpos >> 3] |= mask;
        else out[bitpos >> 3] &= static_cast<unsigned char>(~mask);
        ++bitpos;
        --n;
    }
}

// Outcomes of reading one mode code; kEndOfData means the bits ran out, kBadCode that they form no
// accepted code.
enum Mode { kPass, kHorizontal, kVertical, kEndOfBlock, kBadCode, kEndOfData };

// Reads one T.6 mode code. For vertical modes offset receives a1 - b1.
Mode readMode(BitReader& in, int& offset)
{
    // T.6 mode codes are a run of zeros closed by a 1, vertical codes adding one sign bit after
    // it, so the count of leading zeros picks the mode; EOL has the most, 11, so a 12th zero can
    // start no code.
    int zeros = 0;
    for (;;) {
        const int b = in.bit();
        if (b < 0) return kEndOfData;
        if (b == 1) break;
        if (++zeros > 11) return kBadCode;
    }
    int b = 0;
    switch (zeros) {
    case 0: offset = 0; return kVertical;
    case 1:
    case 4:
    case 5:
        b = in.bit();
        if (b < 0) return kEndOfData;
        // The bit after the 1 gives the side: 1 for right of b1, 0 for left. Example: 000011 has
        // four zeros, then the 1, then sign bit 1, so offset is 4 - 2 = 2.
        offset = (zeros == 1 ? 1 : zeros - 2) * (b == 1 ? 1 : -1);
        return kVertical;
    case 2: return kHorizontal;
    case 3: return kPass;
    case 11:
        // First EOL of EOFB seen; the second must follow at once.
        for (int i = 0; i < 12; ++i) {
            b = in.bit();
            if (b < 0) return kEndOfData;
            // Bit i must be 0 for i below 11 and 1 at i 11, the eleven zeros and one of the second
            // EOL.
            if (b != (i == 11 ? 1 : 0)) return kBadCode;
        }
        return kEndOfBlock;
    default:
        // 0000001xxx opens the uncompressed-mode extension, which is not used
        // by fingerprint encoders; everything else is not a code at all.
        return kBadCode;
    }
}

// Reads one run (make-up codes then a terminating code). Returns the run
// length, or a negative result code. Runs longer than limit are refused as
// soon as they exceed it.
int readRun(BitReader& in, const CodeTree& tree, int limit)
{
    // Make-up codes (runs of 64 or more) are summed until a terminating code (below 64) closes the
    // run. Example: white 11011 (64) then 0111 (2) gives 66.
    long total = 0;
    for (;;) {
        int node = 0;
        // Only leaves carry a run, so the walk stops at the first complete code; a missing child
        // means the bits match no code of this colour.
        while (tree.value(node) < 0) {
            const int b = in.bit();
            if (b < 0) return GRP4DECO_ERR_TRUNCATED;
            node = tree.step(node, b);
            if (node < 0) return GRP4DECO_ERR_BAD_CODE;
        }
        const int run = tree.value(node);
        total += run;
        // Checked after each code, so a long chain of make-up codes stops as soon as it passes
        // limit instead of reading on.
        if (total > limit) return GRP4DECO_ERR_POSITION;
        // The terminating code is added before returning, so a make-up code followed by
        // terminating 0 returns just the make-up length.
        if (run < 64) return static_cast<int>(total);
    }
}

// Fixed text per result code, used in the failure line grp4deco_grp4decomp builds.
const char* describe(int code)
{
    switch (code) {
    case GRP4DECO_ERR_BAD_CODE: return "invalid code in the compressed data";
    case GRP4DECO_ERR_TRUNCATED: return "compressed data ends inside a line";
    case GRP4DECO_ERR_POSITION: return "run or vertical offset outside the line";
    case GRP4DECO_ERR_TOO_MANY_LINES: return "more coded lines than the image height";
    default: return "decoding failed";
    }
}

// Changing elements of one line: positions where the colour changes, the
// first one to black, strictly increasing, followed by sentinels at width.
class ChangeLine {
public:
    static constexpr int kSentinels = 4;

    // Room for one change per pixel plus the sentinels, all preset to width; an allocation failure
    // returns false instead of throwing, so the decoder can report its memory error.
    bool init(int width)
    {
        try {
            pos_.assign(static_cast<std::size_t>(width) + kSentinels + 1, width);
        } catch (const std::bad_alloc&) {
            return false;
        }
        width_ = width;
        count_ = 0;
        return true;
    }
    void clear() { count_ = 0; }

    // Records a colour change at p. Two changes at one position cancel out.
    void add(int p)
    {
        // Changes at width or beyond are not stored; the line end is represented by the sentinels
        // finish() writes.
        if (p >= width_) return;
        // Equal positions mean a run of zero length between them, as when horizontal mode codes a
        // second run of 0, so the earlier change is removed and nothing is added.
        if (count_ > 0 && pos_[count_ - 1] == p) {
            --count_;
            return;
        }
        pos_[count_++] = p;
    }
    // Must run after a line's last add and before it serves as the reference, because the b1 and
    // b2 lookups read up to two entries past limit().
    void finish()
    {
        for (int i = 0; i < kSentinels; ++i) pos_[count_ + i] = width_;
    }
    int at(int i) const { return pos_[i]; }
    // Index of the first sentinel.
    int limit() const { return count_; }

private:
    std::vector<int> pos_;
    int width_ = 0;
    // Number of real changes, which is also the index where the sentinels begin.
    int count_ = 0;
};

}  // namespace

// One bit per pixel, rounded up to whole bytes, with the product taken in 64 bits so it cannot
// overflow int; 0 for a non-positive side. Example: 10 × 3 is 30 bits, 4 bytes.
std::size_t grp4deco_packed_size(int width, int height)
{
    if (width <= 0 || height <= 0) return 0;
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return static_cast<std::size_t>((bits + 7) / 8);
}

// Decodes line by line against the previous line's changes, writing one bit per pixel (1 black)
// with no padding between lines. On failure outbytes stays 0 and undecoded pixels are set white;
// an EOFB at the start of a line ends decoding early as a success, with the remaining lines white.
DecoderResult grp4deco_grp4decomp(const unsigned char* indata, std::size_t inbytes, int width, int height,
                                  unsigned char* outdata, std::size_t outcapacity, std::size_t* outbytes)
{
    // Every failure reason starts with this prefix and is one line long.
    static const std::string kLead = "ERROR : grp4deco_grp4decomp: ";
    auto fail = [](int code, const std::string& what) { return DecoderResult::Fail(code, kLead + what); };
    if (outbytes) *outbytes = 0;
    if (!indata || inbytes == 0) return fail(GRP4DECO_ERR_NO_INPUT, "no input data");
    if (!outdata || !outbytes) return fail(GRP4DECO_ERR_NO_OUTPUT, "no output buffer");
    if (width <= 0 || width > GRP4DECO_MAX_WIDTH || height <= 0)
        return fail(GRP4DECO_ERR_SIZE,
                    "unsupported image size " + std::to_string(width) + " x " + std::to_string(height));
    const std::size_t needed = grp4deco_packed_size(width, height);
    if (outcapacity < needed)
        return fail(GRP4DECO_ERR_CAPACITY, "output buffer of " + std::to_string(outcapacity) + " bytes, " +
                                               std::to_string(needed) + " needed");
    const CodeTree& white = whiteTree();
    const CodeTree& black = blackTree();
    // A false here comes from the constant code tables, not from the input.
    if (!white.valid() || !black.valid()) return fail(GRP4DECO_ERR_BAD_CODE, "run-length code tables are inconsistent");

    ChangeLine lines[2];
    if (!lines[0].init(width) || !lines[1].init(width)) return fail(GRP4DECO_ERR_MEMORY, "out of memory");
    ChangeLine* ref = &lines[0];  // imaginary all-white line above the image
    ChangeLine* cur = &lines[1];
    // With no changes, finish() fills the reference with width, so on the first line b1 and b2
    // both sit at the line end.
    ref->finish();

    // Line n starts at bit n × width, since there is no per-line padding.
    const std::size_t totalBits = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    BitReader in(indata, inbytes);
    int result = GRP4DECO_OK;
    int line = 0;
    // Declared outside the loop because the cleanup after it uses pos to know how much of a failed
    // line was written.
    int pos = 0;  // pixels of the current line written so far

    for (; line < height && result == GRP4DECO_OK; ++line) {
        const std::size_t lineStart = static_cast<std::size_t>(line) * static_cast<std::size_t>(width);
        cur->clear();
        pos = 0;
        int a0 = -1;  // imaginary changing element before the first pixel
        int color = 0;  // 0 white, 1 black
        int bi = 0;  // index of b1 in the reference line
        bool endOfBlock = false;

        while (pos < width) {
            int offset = 0;
            const Mode mode = readMode(in, offset);
            // EOFB is accepted only at the start of a line; anywhere else it is treated as a bad
            // code.
            if (mode == kEndOfBlock && pos == 0) {
                endOfBlock = true;
                break;
            }
            if (mode == kEndOfData) { result = GRP4DECO_ERR_TRUNCATED; break; }
            if (mode == kBadCode || mode == kEndOfBlock) { result = GRP4DECO_ERR_BAD_CODE; break; }

            // b1: first changing element of the reference line right of a0
            // whose colour is opposite to the current colour.
            while (bi > 0 && ref->at(bi - 1) > a0) --bi;
            while (bi < ref->limit() && ref->at(bi) <= a0) ++bi;
            // Changes at even indexes turn to black and odd ones back to white, so when bi's
            // parity differs from the current colour the next change is taken. Example: colour
            // white with the first change right of a0 at index 1 moves to index 2. The loops above
            // step bi back first because a vertical-left code can put a0 left of earlier reference
            // changes.
            if ((bi & 1) != color) ++bi;
            // When no such change remains this reads a sentinel, so b1 is width.
            const int b1 = ref->at(bi);

            if (mode == kVertical) {
                // Example: b1 at 10 with offset -2 gives a1 = 8; pixels from pos up to 7 get the
                // current colour, and the colour flips at 8.
                const int a1 = b1 + offset;
                // a1 below pos would mean writing backwards; a1 equal to width fills the rest of
                // the line and add() stores no change there.
                if (a1 < pos || a1 > width) { result = GRP4DECO_ERR_POSITION; break; }
                writeRun(outdata, lineStart + static_cast<std::size_t>(pos), static_cast<std::size_t>(a1 - pos),
                         color != 0);
                cur->add(a1);
                pos = a0 = a1;
                color ^= 1;
            } else if (mode == kPass) {
                // The current colour continues up to b2, the reference change after b1; no change
                // is recorded and the colour stays, because it does not flip there.
                const int b2 = ref->at(bi + 1);
                writeRun(outdata, lineStart + static_cast<std::size_t>(pos), static_cast<std::size_t>(b2 - pos),
                         color != 0);
                pos = a0 = b2;
            } else {
                // Two runs follow, first in the current colour and then in the other, each capped
                // by what is left of the line. Example: width 100, pos 90 and r1 6 leave a cap of
                // 4 for r2. color stays unchanged, since it flips twice.
                const int r1 = readRun(in, color ? black : white, width - pos);
                if (r1 < 0) { result = r1; break; }
                const int r2 = readRun(in, color ? white : black, width - pos - r1);
                if (r2 < 0) { result = r2; break; }
                writeRun(outdata, lineStart + static_cast<std::size_t>(pos), static_cast<std::size_t>(r1),
                         color != 0);
                writeRun(outdata, lineStart + static_cast<std::size_t>(pos + r1), static_cast<std::size_t>(r2),
                         color == 0);
                cur->add(pos + r1);
                cur->add(pos + r1 + r2);
                pos = a0 = pos + r1 + r2;
            }
        }
        if (endOfBlock) break;
        if (result != GRP4DECO_OK) break;
        // Closing the line with sentinels before the swap lets it serve as the reference for the
        // next line; the old reference becomes the line to refill.
        cur->finish();
        std::swap(ref, cur);
    }

    // Only after all lines are decoded: any 1 bit left must begin an EOFB, otherwise the stream
    // holds more coded data than the image has lines.
    if (result == GRP4DECO_OK && line == height) {
        // Accept EOFB, nothing, or zero padding after the last line.
        if (in.remaining() > 0 && !in.restAllZero()) {
            int offset = 0;
            if (readMode(in, offset) != kEndOfBlock) result = GRP4DECO_ERR_TOO_MANY_LINES;
        }
    }

    // Lines not decoded (early EOFB or an error) are left white.
    const std::size_t done = static_cast<std::size_t>(line) * static_cast<std::size_t>(width) +
                             (result == GRP4DECO_OK || line >= height ? 0 : static_cast<std::size_t>(pos));
    // The bits already written are the whole decoded lines plus, for a failed line, the pixels up
    // to pos; the rest is set white. Example: width 8, failure on the third line at pos 5 whitens
    // from bit 21.
    if (done < totalBits) writeRun(outdata, done, totalBits - done, false);

    // line + 1 is the 1-based number of the failing line; for too many lines it reads height + 1.
    if (result != GRP4DECO_OK)
        return fail(result, std::string(describe(result)) + " (line " + std::to_string(line + 1) + " of " +
                                std::to_string(height) + ")");
    *outbytes = static_cast<std::size_t>(width / 8) * static_cast<std::size_t>(height);
    return DecoderResult::Ok();
}
