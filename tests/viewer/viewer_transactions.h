// Small traditional transactions written by the viewer tests.
#pragma once

#include <QFile>
#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace viewer_test {

inline const std::string sFS(1, '\x1C'), sGS(1, '\x1D'), sRS(1, '\x1E'), sUS(1, '\x1F');

// A tagged record "T.001:LEN<GS>T.002:…<FS>" with its LEN computed.
inline std::string TaggedRecord(int type, const std::vector<std::pair<int, std::string>>& fields) {
  auto tag = [type](int field) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d:", type, field);
    return std::string(text);
  };
  std::string body;
  for (const auto& [field, value] : fields) body += sGS + tag(field) + value;
  body += sFS;
  // LEN counts its own digits.
  size_t len = tag(1).size() + body.size();
  for (int i = 0; i < 3; ++i) len = tag(1).size() + std::to_string(len).size() + body.size();
  return tag(1) + std::to_string(len) + body;
}

// Type-1 (version 0400, CNT listing one Type-2 record with IDC 0) and that
// Type-2 record with the given fields after its IDC.
inline std::string TransactionWithType2(const std::vector<std::pair<int, std::string>>& type1Extra,
                                        const std::vector<std::pair<int, std::string>>& type2Fields) {
  std::vector<std::pair<int, std::string>> t1{{2, "0400"}, {3, "1" + sUS + "1" + sRS + "2" + sUS + "00"},
                                              {4, "TEST"},  {5, "20240102"}, {7, "DAI"}, {8, "ORI"}, {9, "TCN"},
                                              {11, "19.69"}, {12, "19.69"}};
  t1.insert(t1.end(), type1Extra.begin(), type1Extra.end());
  std::vector<std::pair<int, std::string>> t2{{2, "00"}};
  t2.insert(t2.end(), type2Fields.begin(), type2Fields.end());
  return TaggedRecord(1, t1) + TaggedRecord(2, t2);
}

inline bool WriteBytes(const QString& path, const std::string& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) &&
         f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

}  // namespace viewer_test
