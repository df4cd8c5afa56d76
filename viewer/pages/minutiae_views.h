// Minutiae in the viewer: the sortable table of one Type-9 record with its
// cores and deltas, and the overlay of minutiae on a print view (the Type-9
// page's print, the image pages' "Show minutiae" toggle, the zoom window).
#pragma once

#include <QAbstractTableModel>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

#include "minutiae.h"

class QCheckBox;
class QLabel;
class QSortFilterProxyModel;
class QTableView;
class FitImageView;
class QPainter;
class QTransform;

// The print a Type-9 record's minutiae are placed on: the bitmap the image
// pass made for the image record (null when it made none; a failed decode is
// not tried again, so its message is not shown twice).
QImage MinutiaePrint(const NistRecord& imageRecord);

// Draws the shown coding of each set; `highlighted` is a point of the first set.
void PaintMinutiaeSets(QPainter& painter, const QTransform& imageToWidget,
                       const std::vector<minutiae::RecordMinutiae>& sets, int highlighted = -1);

// One row per minutia of a coding. Display texts are formatted; Qt::UserRole
// gives the numbers the sort compares.
class MinutiaeTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kIndex, kX, kY, kTheta, kKind, kQuality, kRidgeCounts, kColumns };
  explicit MinutiaeTableModel(QObject* parent = nullptr);
  void SetCoding(const minutiae::CodingData* coding);  // copied; nullptr empties

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  minutiae::CodingData coding_;
};

// Below the Type-9 grid: what was read, the table, the cores and deltas and
// the notices of the record shown.
class MinutiaePanel : public QWidget {
  Q_OBJECT
 public:
  explicit MinutiaePanel(QWidget* parent = nullptr);

  // The Type-9 record `index` of the current transaction (-1: nothing).
  void ShowRecord(int index);
  const minutiae::RecordMinutiae& Minutiae() const { return minutiae_; }
  const NistRecord* Record() const { return record_; }
  // The point selected in the table, as an index into the shown coding's
  // points; -1 when none.
  int HighlightedPoint() const { return highlighted_; }

  QTableView* Table() const { return table_; }
  MinutiaeTableModel* Model() const { return model_; }
  QLabel* Summary() const { return summary_; }
  QLabel* SingularPoints() const { return singular_; }

 signals:
  void highlightChanged(int point);

 private:
  minutiae::RecordMinutiae minutiae_;
  const NistRecord* record_ = nullptr;
  int highlighted_ = -1;
  QLabel* summary_ = nullptr;
  QTableView* table_ = nullptr;
  MinutiaeTableModel* model_ = nullptr;
  QSortFilterProxyModel* proxy_ = nullptr;
  QLabel* singular_ = nullptr;
  QLabel* notices_ = nullptr;
};

// The print of the Type-9 record shown, with its minutiae, in a page's image
// viewer; the text "No image record with IDC … in this transaction" when
// there is nothing to draw on.
class MinutiaePrintView : public QObject {
  Q_OBJECT
 public:
  MinutiaePrintView(FitImageView* view, MinutiaePanel* panel);
  void Refresh();  // after the panel showed another record
  QLabel* NoImageLabel() const { return noImage_; }

 private:
  FitImageView* view_;
  MinutiaePanel* panel_;
  QLabel* noImage_;
};

// The "Show minutiae" toggle of an image page: in the corner of its image
// viewer, it draws the minutiae of the Type-9 records placed on the record
// shown.
class MinutiaeToggle : public QObject {
  Q_OBJECT
 public:
  explicit MinutiaeToggle(FitImageView* view);
  // Record `index` of `type` is now shown in the viewer (-1: none).
  void ShowRecord(int type, int index);
  QCheckBox* CheckBox() const { return check_; }
  const std::vector<minutiae::RecordMinutiae>& Sets() const { return sets_; }

 private:
  void Apply();
  FitImageView* view_;
  QCheckBox* check_;
  std::vector<minutiae::RecordMinutiae> sets_;
};
