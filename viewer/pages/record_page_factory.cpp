#include "record_page_factory.h"

#include "fingerprint_page.h"
#include "record_page.h"

RecordPage* CreateRecordPage(int recordType, QWidget* parent) {
  // The fingerprint types get the page with the hand view.
  if (recordType >= 3 && recordType <= 6) return new FingerprintPage(recordType, parent);
  return new RecordPage(recordType, parent);
}
