// The one place where record pages are made: the fingerprint pages (Types 3 to
// 6) can be a RecordPage subclass with the hand view.
#pragma once

class QWidget;
class RecordPage;

RecordPage* CreateRecordPage(int recordType, QWidget* parent = nullptr);
