// Minutiae packages into Type-9 records. Each block of the package goes into
// the grid rows of its traditional field numbers, written as the traditional
// encoding holds those fields, so that whatever reads the grid rows reads
// both encodings alike.
#include <string>
#include <string_view>
#include <vector>

#include "engine/nist_engine.h"
#include "xml/nist_xml.h"
#include "xml/xml_dom.h"
#include "xml/xml_readers.h"

namespace xml_detail {
namespace {

// Counts come from the file; a record keeps at most this many minutiae per
// block and this many cores, deltas or positions.
constexpr size_t kMaxMinutiae = 9999;
constexpr size_t kMaxItems = 9999;

std::string_view Trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// "true"/"1" and "false"/"0" of an XML boolean as the traditional codes;
// anything else as written.
std::string Indicator(const std::string& text, const char* yes, const char* no) {
  const std::string_view v = Trimmed(text);
  if (v == "true" || v == "1") return yes;
  if (v == "false" || v == "0") return no;
  return text;
}

// A number of a fixed-width item (XXXX, YYYY, TTT): leading zeros adjusted to
// the width. Anything that does not fit is kept as written and `fits` cleared.
std::string FixedWidth(const std::string& text, size_t width, bool& fits) {
  std::string_view digits = Trimmed(text);
  bool numeric = !digits.empty();
  for (const char c : digits) numeric = numeric && c >= '0' && c <= '9';
  while (numeric && digits.size() > width && digits.front() == '0') digits.remove_prefix(1);
  if (!numeric || digits.size() > width) {
    fits = false;
    return text;
  }
  return std::string(width - digits.size(), '0') + std::string(digits);
}

// Where the package keeps a datum: the 2008 encoding puts the cores, deltas
// and positions in Minutiae and the minutiae themselves in its standard
// block; a writer may use either.
class Places {
 public:
  explicit Places(std::initializer_list<pugi::xml_node> nodes) : nodes_(nodes) {}

  pugi::xml_node Find(std::string_view name) const {
    for (pugi::xml_node p : nodes_)
      if (pugi::xml_node n = FindChild(p, name)) return n;
    return {};
  }
  // Every child named one of the names, place by place, in document order.
  std::vector<pugi::xml_node> All(std::initializer_list<std::string_view> names) const {
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node p : nodes_) {
      for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
        for (std::string_view name : names) {
          if (IsElement(c, name)) {
            found.push_back(c);
            break;
          }
        }
      }
    }
    return found;
  }

 private:
  std::vector<pugi::xml_node> nodes_;
};

bool ContainsWord(std::string_view name, std::string_view word) {
  return LocalName(name).find(word) != std::string_view::npos;
}

// The first INCITS 378 block below one of the places.
pugi::xml_node IncitsBlock(std::initializer_list<pugi::xml_node> places) {
  for (pugi::xml_node place : places)
    for (pugi::xml_node c = place.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element && ContainsWord(c.name(), "INCITS")) return c;
  return {};
}

class MinutiaeReader {
 public:
  MinutiaeReader(NistTransaction& tx, NistRecord& rec, int index)
      : tx_(tx), rec_(rec), where_("Type-9 record #" + std::to_string(index) + " (XML)") {}

  void Read(pugi::xml_node package) {
    std::string text;
    if (PathText(package, "ImageReferenceIdentification/IdentificationID", text)) Set(2, XmlUtf8ToLatin1(text));
    if (PathText(package, "MinutiaeImpressionCaptureCategoryCode", text)) Set(3, XmlUtf8ToLatin1(text));
    if (PathText(package, "MinutiaeFormatNISTStandardIndicator", text))
      Set(4, Indicator(XmlUtf8ToLatin1(text), "S", "U"));

    const pugi::xml_node minutiae = FindChild(package, "Minutiae");
    pugi::xml_node standard = FindChild(minutiae, "MinutiaeNISTStandard");
    if (!standard) standard = FindChild(package, "MinutiaeNISTStandard");
    ReadStandard(Places{minutiae, standard});

    if (pugi::xml_node incits = IncitsBlock({package, minutiae})) ReadIncits(incits);

    if (!fits_)
      tx_.Error("Error: " + where_ + ": " + misfit_ +
                " does not fit the fixed-width form of the traditional encoding; it is shown as written");
    if (rec_.headerFieldPresent[12]) NistMakeMinutiaeTable(tx_, rec_);
  }

 private:
  void Set(int field, std::string value) {
    static std::string NistRecord::*const kMembers[13] = {
        nullptr,          nullptr,          &NistRecord::IDC, &NistRecord::IMP, &NistRecord::FMT,
        &NistRecord::OFR, &NistRecord::FGP, &NistRecord::FPC, &NistRecord::CRP, &NistRecord::DLT,
        &NistRecord::MIN, &NistRecord::RDG, &NistRecord::MRC};
    if (field >= 2 && field <= 12) {
      rec_.*kMembers[field] = value;
      rec_.headerFieldPresent[static_cast<size_t>(field)] = 1;
    }
    rec_.fieldGrid.SetValue(field, std::move(value));
    // The grid names the owner of a vendor block over the format, as a
    // traditional record's grid does.
    if (const char* owner = NistType9FieldOwner(field)) rec_.fieldGrid.SetValue(4, owner);
  }

  // Elements beyond the cap are dropped with one message.
  std::vector<pugi::xml_node> Capped(std::vector<pugi::xml_node> nodes, size_t cap, const char* what) {
    if (nodes.size() > cap) {
      tx_.Error("Error: " + where_ + " holds " + std::to_string(nodes.size()) + " " + what + "; the first " +
                std::to_string(cap) + " are read");
      nodes.resize(cap);
    }
    return nodes;
  }

  std::string Fixed(pugi::xml_node from, const char* path, size_t width, const std::string& what) {
    bool fits = true;
    std::string value = FixedWidth(ValueAt(from, path), width, fits);
    if (!fits && fits_) {
      fits_ = false;
      misfit_ = what;
    }
    return value;
  }

  // XXXXYYYY of a core or delta.
  std::string Position(pugi::xml_node at, const std::string& what) {
    return Fixed(at, "PositionHorizontalCoordinateValue", 4, what) +
           Fixed(at, "PositionVerticalCoordinateValue", 4, what);
  }

  void ReadStandard(const Places& places) {
    if (pugi::xml_node ofr = places.Find("MinutiaeReadingSystem")) {
      Set(5, JoinItems({ValueAt(ofr, "ReadingSystemName"), ValueAt(ofr, "ReadingSystemCodingMethodCode"),
                        ValueAt(ofr, "ReadingSystemSubsystemIdentification/IdentificationID")}));
    }
    std::vector<std::string> subfields;
    auto list = [&](int field, const std::vector<pugi::xml_node>& nodes, auto subfield) {
      if (nodes.empty()) return;
      subfields.clear();
      for (size_t i = 0; i < nodes.size(); ++i) subfields.push_back(subfield(nodes[i], i + 1));
      Set(field, JoinSubfields(subfields));
    };
    list(6, Capped(places.All({"MinutiaeFingerPositionCode", "MinutiaePalmPositionCode"}), kMaxItems, "positions"),
         [](pugi::xml_node n, size_t) { return ValueAt(n, ""); });
    list(7, Capped(places.All({"MinutiaeFingerPatternDetail"}), kMaxItems, "pattern classifications"),
         [](pugi::xml_node n, size_t) {
           return JoinItems({ValueAt(n, "FingerPatternCodeSourceCode"), ValueAt(n, "FingerPatternCode")});
         });
    list(8, Capped(places.All({"MinutiaeFingerCorePosition"}), kMaxItems, "cores"),
         [this](pugi::xml_node n, size_t i) { return Position(n, "core " + std::to_string(i)); });
    list(9, Capped(places.All({"MinutiaeFingerDeltaPosition"}), kMaxItems, "deltas"),
         [this](pugi::xml_node n, size_t i) { return Position(n, "delta " + std::to_string(i)); });
    std::string text;
    if (TextOf(places.Find("MinutiaeQuantity"), text)) Set(10, XmlUtf8ToLatin1(text));
    if (TextOf(places.Find("MinutiaeRidgeCountIndicator"), text)) Set(11, Indicator(XmlUtf8ToLatin1(text), "1", "0"));
    // index US XXXXYYYYTTT US quality US type [US neighbour,count ...]
    list(12, Capped(places.All({"MinutiaDetail"}), kMaxMinutiae, "minutiae"), [this](pugi::xml_node m, size_t i) {
      const std::string what = "minutia " + std::to_string(i);
      std::string items = ValueAt(m, "MinutiaIdentification/IdentificationID");
      items += kUS;
      items += Position(m, what) + Fixed(m, "PositionThetaAngleMeasure", 3, what);
      items += kUS + ValueAt(m, "MinutiaQualityValue") + kUS + ValueAt(m, "MinutiaCategoryCode");
      size_t counts = 0;
      for (pugi::xml_node rc = m.first_child(); rc && counts < kMaxItems; rc = rc.next_sibling()) {
        if (!IsElement(rc, "MinutiaRidgeCount")) continue;
        items += kUS + ValueAt(rc, "RidgeCountReferenceIdentification/IdentificationID") + "," +
                 ValueAt(rc, "RidgeCountValue");
        ++counts;
      }
      return items;
    });
  }

  // The INCITS 378 block, fields 9.126 to 9.150. Its minutiae, cores and
  // deltas are told apart by their names and located by their coordinates,
  // directly in the block or one level down.
  void ReadIncits(pugi::xml_node block) {
    const Places places{block};
    struct Simple {
      int field;
      const char* name;
    };
    static constexpr Simple kSimple[] = {
        {128, "ImageHorizontalLineLengthPixelQuantity"}, {129, "ImageVerticalLineLengthPixelQuantity"},
        {130, "ImageScaleUnitsCode"},                    {131, "ImageHorizontalPixelDensityValue"},
        {132, "ImageVerticalPixelDensityValue"},         {136, "MinutiaeQuantity"},
    };
    std::string text;
    for (const Simple& s : kSimple)
      if (TextOf(places.Find(s.name), text)) Set(s.field, XmlUtf8ToLatin1(text));
    std::vector<std::string> positions;
    for (pugi::xml_node n : Capped(places.All({"FingerPositionCode"}), kMaxItems, "positions"))
      positions.push_back(ValueAt(n, ""));
    if (!positions.empty()) Set(134, JoinSubfields(positions));

    std::vector<pugi::xml_node> minutiae, cores, deltas;
    auto sort = [&](pugi::xml_node n) {
      if (n.type() != pugi::node_element || !FindChild(n, "PositionHorizontalCoordinateValue")) return false;
      if (ContainsWord(n.name(), "Core"))
        cores.push_back(n);
      else if (ContainsWord(n.name(), "Delta"))
        deltas.push_back(n);
      else
        minutiae.push_back(n);
      return true;
    };
    for (pugi::xml_node c = block.first_child(); c; c = c.next_sibling()) {
      if (sort(c)) continue;
      for (pugi::xml_node g = c.first_child(); g; g = g.next_sibling()) sort(g);
    }
    std::vector<std::string> subfields;
    // index US X US Y US theta US type US quality
    for (pugi::xml_node m : Capped(minutiae, kMaxMinutiae, "INCITS minutiae"))
      subfields.push_back(JoinItems({ValueAt(m, "MinutiaIdentification/IdentificationID"),
                                     ValueAt(m, "PositionHorizontalCoordinateValue"),
                                     ValueAt(m, "PositionVerticalCoordinateValue"),
                                     ValueAt(m, "PositionThetaAngleMeasure"), ValueAt(m, "MinutiaCategoryCode"),
                                     ValueAt(m, "MinutiaQualityValue")}));
    if (!subfields.empty()) Set(137, JoinSubfields(subfields));
    auto points = [&](int field, const std::vector<pugi::xml_node>& nodes) {
      subfields.clear();
      for (pugi::xml_node n : nodes)
        subfields.push_back(JoinItems({ValueAt(n, "PositionHorizontalCoordinateValue"),
                                       ValueAt(n, "PositionVerticalCoordinateValue"),
                                       ValueAt(n, "PositionThetaAngleMeasure")}));
      if (!subfields.empty()) Set(field, JoinSubfields(subfields));
    };
    points(139, Capped(cores, kMaxItems, "INCITS cores"));
    points(140, Capped(deltas, kMaxItems, "INCITS deltas"));
  }

  NistTransaction& tx_;
  NistRecord& rec_;
  const std::string where_;
  bool fits_ = true;
  std::string misfit_;
};

}  // namespace

void ReadMinutiaeRecord(NistTransaction& tx, pugi::xml_node package) {
  std::unique_ptr<NistRecord> owned = NewRecordOfType(9);
  RecordTypeState* state = tx.Type(9);
  if (!owned || !state) return;
  owned->fieldGrid = FieldGrid(NistGridRows(9), NistGridLabels(9));
  MinutiaeReader(tx, *owned, static_cast<int>(state->list.size())).Read(package);
  tx.Append(std::move(owned));
}

}  // namespace xml_detail
