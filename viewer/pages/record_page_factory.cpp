#include "record_page_factory.h"

#include "fingerprint_page.h"
#include "record_page.h"

RecordPage* CreateRecordPage(int recordType, QWidget* parent) {
  // The fingerprint types and Type-14 get the page with the hand view.
  if (HasHandsView(recordType)) return new FingerprintPage(recordType, parent);
  return new RecordPage(recordType, parent);
}
