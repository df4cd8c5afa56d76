// export --minutiae: each print that Type-9 records point at, with their
// minutiae drawn on it, beside the plain export of the same record.
#include <QImage>
#include <cstdio>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

#include "cli_commands.h"
#include "image_dispatcher.h"
#include "minutiae.h"
#include "minutiae_overlay.h"
#include "nist_engine.h"

namespace cli {

int ExportMinutiaeImages(const std::string& dir) {
  // Several Type-9 records may describe one print: all go on the same picture.
  std::map<std::pair<int, int>, std::vector<minutiae::RecordMinutiae>> byImage;
  int t9 = 0;
  for (const auto& rec : NistType(9)->list) {
    minutiae::RecordMinutiae m = minutiae::ReadRecordMinutiae(nist_current, *rec);
    if (!m.image) {
      std::cerr << "Type-9 record #" << t9 << ": " << minutiae::NoImageText(*rec) << "\n";
    } else if (m.Chosen()) {
      byImage[{m.image->type, m.image->index}].push_back(std::move(m));
    }
    ++t9;
  }
  int failures = 0;
  for (const auto& [key, sets] : byImage) {
    // The plain export decoded it already and reported any failure: quietly here.
    const int handler = nist_error_handler;
    nist_error_handler = 0;
    QImage print = DecodeRecordImage(*sets.front().image->record);
    nist_error_handler = handler;
    if (print.isNull()) {
      std::cerr << "Type-" << key.first << " record #" << key.second << ": the print could not be decoded\n";
      continue;
    }
    for (const minutiae::RecordMinutiae& m : sets) print = minutiae::ImageWithMinutiae(print, *m.Chosen());
    const std::string file =
        dir + "/type" + std::to_string(key.first) + "-" + std::to_string(key.second) + "-minutiae.png";
    if (print.save(QString::fromStdString(file), "PNG")) {
      std::printf("%s\n", file.c_str());
    } else {
      std::cerr << "Error: write to file failed: " << file << "\n";
      ++failures;
    }
  }
  return failures;
}

}  // namespace cli
