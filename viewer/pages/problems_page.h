// The Problems page: the findings of the transaction check, one row each
// (severity, code, record, field, offset, message), sortable by any column and
// filtered by severity. Double-clicking a row asks for the finding's record
// and field.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <vector>

#include "check/nist_check.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

class ProblemsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kSeverity, kCode, kRecord, kField, kOffset, kMessage, kColumns };
  // The value the view sorts a column by.
  static constexpr int kSortRole = Qt::UserRole + 1;

  using QAbstractTableModel::QAbstractTableModel;
  void SetFindings(std::vector<nist_check::Finding> findings);
  const std::vector<nist_check::Finding>& Findings() const { return findings_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<nist_check::Finding> findings_;
};

// Rows of the severities shown.
class ProblemsFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetShown(nist_check::Severity severity, bool shown);
  bool Shown(nist_check::Severity severity) const { return shown_[static_cast<int>(severity)]; }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  bool shown_[3] = {true, true, true};
};

class ProblemsPage : public QWidget {
  Q_OBJECT
 public:
  explicit ProblemsPage(QWidget* parent = nullptr);

  // The findings of the transaction `name`; an empty name: nothing is open.
  void SetFindings(const QString& name, std::vector<nist_check::Finding> findings);
  const std::vector<nist_check::Finding>& Findings() const { return model_->Findings(); }

  QTableView* Table() const { return table_; }
  ProblemsModel* Model() const { return model_; }
  ProblemsFilter* Filter() const { return filter_; }
  QCheckBox* ShowErrors() const { return showErrors_; }
  QCheckBox* ShowWarnings() const { return showWarnings_; }
  QCheckBox* ShowInfos() const { return showInfos_; }
  QLabel* Summary() const { return summary_; }
  // The finding of a row as the table shows it now (sorted, filtered).
  const nist_check::Finding* FindingAt(int viewRow) const;

 signals:
  // A finding was double-clicked: its record and field (-1 where it has none).
  void findingActivated(int type, int index, int field);
  void closeRequested();

 private:
  QLabel* summary_ = nullptr;
  QCheckBox* showErrors_ = nullptr;
  QCheckBox* showWarnings_ = nullptr;
  QCheckBox* showInfos_ = nullptr;
  QPushButton* close_ = nullptr;
  QTableView* table_ = nullptr;
  ProblemsModel* model_ = nullptr;
  ProblemsFilter* filter_ = nullptr;
};

// "N errors, M warnings", as the status bar shows it.
QString CheckSummaryText(const std::vector<nist_check::Finding>& findings);
