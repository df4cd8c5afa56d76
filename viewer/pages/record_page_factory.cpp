#include "record_page_factory.h"

#include "record_page.h"

RecordPage* CreateRecordPage(int recordType, QWidget* parent) {
  // Types 3 to 6 get the plain page until the hand view page takes over here.
  return new RecordPage(recordType, parent);
}
