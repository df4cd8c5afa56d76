// Minutiae of Type-9 records: one reader per coding, all producing the same
// plain structure, placed on the print they were taken from. Plain C++ over
// the engine's record model; no Qt.
//
// Point convention of the model, whatever the coding:
//   x grows to the right and y downward from the top-left corner of the
//   associated image, in pixels of that image (fractions kept); theta is in
//   degrees, counter-clockwise as seen on the screen, from the x axis,
//   in [0, 360).
// Without an associated image (or without what placement needs) x and y stay
// in the coding's own units and origin (`placed` is false); theta is still
// converted.
//
// The codings and how each is converted:
//   standard  9.012 (cores 9.008, deltas 9.009): XXXXYYYYTTT in 0.01 mm from
//             the bottom-left, y upward; theta as is.
//   iafis     9.023 (cores 9.021, deltas 9.022): XXXXYYYYTTT in 0.01 mm from
//             the top-left; theta + 180.
//   incits378 9.137 (cores 9.139, deltas 9.140, ridge counts 9.138): pixels
//             from the top-left at the resolution of 9.130-9.132; theta x 2.
//   efs       9.331 (cores 9.320, deltas 9.321): 0.01 mm from the top-left of
//             the region of interest of 9.300, whose offsets place it in the
//             image; theta as is.
// A record may carry several codings; all are read, and `format` names the
// one shown: FMT "S" with 9.012 present gives standard; otherwise the first
// present of 9.023, 9.137, 9.331.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nist_model.h"

namespace minutiae {

enum class Coding { kStandard, kIafis, kIncits378, kEfs };
enum class Kind { kRidgeEnding, kBifurcation, kCompound, kUndetermined };

// "standard", "iafis", "incits378", "efs".
const char* CodingName(Coding coding);
// "ending", "bifurcation", "compound", "undetermined".
const char* KindName(Kind kind);
// "A", "B", "C", "D" as the standard coding writes the kinds.
const char* KindLetter(Kind kind);

struct RidgeCount {
  int neighbour = 0;
  int count = 0;
};

struct Minutia {
  int index = 0;  // as coded; the order of reading where the coding has none
  double x = 0, y = 0;
  double theta = 0;
  Kind kind = Kind::kUndetermined;
  int quality = -1;  // -1: the coding gives none
  std::vector<RidgeCount> ridgeCounts;
  // As written in the record, in the coding's units (theta too).
  int nativeX = 0, nativeY = 0, nativeTheta = 0;
};

// A core or a delta.
struct SingularPoint {
  double x = 0, y = 0;
  bool hasTheta = false;
  double theta = 0;
  int nativeX = 0, nativeY = 0;
};

// One coding of one record.
struct CodingData {
  Coding coding = Coding::kStandard;
  int field = 0;  // the minutiae field (9.012, 9.023, 9.137 or 9.331)
  bool placed = false;
  std::vector<Minutia> points;
  std::vector<SingularPoint> cores;
  std::vector<SingularPoint> deltas;
};

// The image record a Type-9 record's minutiae were taken from, and what
// placement needs of it.
struct AssociatedImage {
  int type = 0;
  int index = -1;  // in its type's list
  std::string idc;  // as written in that record
  const NistRecord* record = nullptr;
  int width = 0, height = 0;    // pixels, from HLL and VLL
  double ppmmX = 0, ppmmY = 0;  // pixels per millimetre; 0 when unknown
};

struct RecordMinutiae {
  std::vector<CodingData> codings;  // in the order standard, iafis, incits378, efs
  int chosen = -1;                  // index into codings; -1 when none is present
  std::optional<AssociatedImage> image;
  std::vector<std::string> notices;

  const CodingData* Chosen() const {
    return chosen < 0 ? nullptr : &codings[static_cast<size_t>(chosen)];
  }
  const CodingData* Find(Coding coding) const;
};

// Counts from a file are capped: beyond these, the rest is dropped with a notice.
inline constexpr int kMaxPoints = 10000;
inline constexpr int kMaxSingularPoints = 100;
inline constexpr int kMaxRidgeCounts = 64;
inline constexpr int kMaxNoticesPerRecord = 8;

// Pixels per millimetre assumed when neither the image nor the Type-1 record
// gives a resolution (500 pixels per inch).
inline constexpr double kDefaultPpmm = 500.0 / 25.4;

// Native and nominal scanning resolution of the Type-1 record (1.011, 1.012),
// pixels per millimetre; 0 when missing or not a positive number.
struct Type1Resolution {
  double nsr = 0;
  double ntr = 0;
};
Type1Resolution Type1ResolutionOf(const NistTransaction& tx);

// Resolution and size of an image record of Types 3-6, 13, 14 or 15:
// SLC 1 pixels per inch, 2 pixels per centimetre, otherwise the Type-1
// resolution (for Types 3-6 always: NSR, or NTR when ISR is 1).
AssociatedImage DescribeImage(const NistRecord& image, int index, const Type1Resolution& t1);

// The image record whose IDC has the same integer value as the Type-9
// record's: the first in type order 3, 4, 5, 6, 13, 14, 15, then file order.
// Empty when the Type-9 IDC is not an integer or nothing matches.
std::optional<AssociatedImage> FindAssociatedImage(const NistTransaction& tx, const NistRecord& type9);

// Reads every coding of a Type-9 record from its field grid and places the
// points on `image` when given. Reentrant; malformed items are skipped and
// reported in `notices`.
RecordMinutiae ReadMinutiae(const NistRecord& type9, const AssociatedImage* image);

// FindAssociatedImage and ReadMinutiae together.
RecordMinutiae ReadRecordMinutiae(const NistTransaction& tx, const NistRecord& type9);

// The minutiae of every Type-9 record whose associated image is record
// `index` of `type`, in the order of the Type-9 list.
std::vector<RecordMinutiae> MinutiaeOnImage(const NistTransaction& tx, int type, int index);

// "No image record with IDC 02 in this transaction".
std::string NoImageText(const NistRecord& type9);

}  // namespace minutiae
