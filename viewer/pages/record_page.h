// One record page (a tab of the main window) for any of the 24 record types:
// the IDC list, the field grid of the record shown with the selected field
// read in place below it, the image viewer and, on the Type-2 and fingerprint
// pages, the naming or view selector. What differs between types comes from
// RecordPageInfo; the fingerprint pages (Types 3 to 6) may be a subclass that
// adds the hand view through the virtual hooks.
//
// Laid out by Qt layouts: the selector on a row of its own at the top, then a
// splitter with the fields (the "Only fields present" box, the grid, the
// detail pane, the XML view) on the left and the IDC list and the picture on
// the right.
#pragma once

#include <QWidget>
#include <vector>

#include "nist_model.h"

#include "record_page_table.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QMenu;
class QAction;
class QVBoxLayout;
class FieldDetailPane;
class QLabel;
class QListWidget;
class QSplitter;
class QTableView;
class QTableWidget;
class QTreeWidget;
class FieldGridModel;
class FitImageView;
class MinutiaePanel;
class MinutiaePrintView;
class MinutiaeToggle;
class RecordImageActions;

class RecordPage : public QWidget {
  Q_OBJECT
 public:
  explicit RecordPage(int recordType, QWidget* parent = nullptr);
  ~RecordPage() override;

  int RecordType() const { return info_.type; }
  const RecordPageInfo& Info() const { return info_; }

  // Controls, with the object names TypeNIDCLabel, TypeNListBox,
  // TypeNStringGrid, TypeNImage, TypeNComboBox, TypeNDateEdit. IDCLabel,
  // ListBox and Image exist on every page (Type-1 keeps them hidden); ComboBox
  // only on Types 2 to 6, MinutiaStringGrid only on Type-9.
  QLabel* IDCLabel() const { return idcLabel_; }
  QListWidget* ListBox() const { return listBox_; }
  QTableView* StringGrid() const { return grid_; }
  FieldGridModel* GridModel() const { return model_; }
  FitImageView* Image() const { return image_; }
  QComboBox* ComboBox() const { return comboBox_; }
  QDateEdit* DateControl() const { return dateControl_; }
  QTableWidget* MinutiaStringGrid() const { return minutiaGrid_; }
  // Below the grid, shown only while the record shown was read from XML:
  // its package element as a tree (TypeNXmlTree).
  QTreeWidget* XmlTree() const { return xmlTree_; }
  // The grid and the XML view together (hidden in the hands views).
  void SetFieldsVisible(bool visible);
  // The selected field read in place (TypeNFieldDetail).
  FieldDetailPane* Detail() const { return detail_; }
  // "Only fields present" (TypeNOnlyFieldsPresent): the grid's rows are the
  // fields present. Set without running the toggle handler.
  QCheckBox* OnlyFieldsPresentBox() const { return onlyPresent_; }
  void SetOnlyFieldsPresent(bool only);
  // The grid's context menu action that hands the current row over
  // ("Open in text field page"; on Types 3 to 6 the fingerprint record page).
  QAction* OpenFieldAction() const { return openField_; }
  // Fields on the left, list and picture on the right (TypeNSplitter), and
  // the grid above the detail pane and the XML view (TypeNFields).
  QSplitter* Splitter() const { return split_; }
  QSplitter* FieldsSplitter() const { return fields_; }
  // The width of the fields column and the height of the grid as the
  // splitters have them; applied when the page is first shown (or now, when
  // it is shown). 0 or less: the page's own default.
  int FieldsWidth() const;
  int GridHeight() const;
  void SetFieldsWidth(int width);
  void SetGridHeight(int height);
  // Whether the user dragged a splitter of this page since it was made.
  bool SplittersMovedByUser() const { return splittersMoved_; }
  // The page row (field - 1) of the grid's current row; -1 for none.
  int CurrentPageRow() const;
  // Selects the grid row of a field (and reads it in the detail pane); false
  // when the grid has no row for it.
  bool SelectField(int field);
  // Type-9: the minutiae of the record shown, below the grid, and their print
  // in the image viewer. Types 3-6, 13-15: the "Show minutiae" toggle.
  MinutiaePanel* Minutiae() const { return minutiaePanel_; }
  MinutiaePrintView* MinutiaePrint() const { return minutiaePrint_; }
  MinutiaeToggle* ShowMinutiae() const { return minutiaeToggle_; }
  // Zoom (a click on the picture), Copy, Save picture... and Save original
  // data... (its context menu) on the record the viewer shows; nullptr on
  // pages without pictures.
  RecordImageActions* ImageActions() const { return imageActions_; }
  // The record the viewer shows, -1 for none.
  int ShownRecordIndex() const { return shownRecord_; }

  // ---- Filling, driven by the main window
  // Empty list, grid and viewer (the pages are cleared before every open).
  virtual void ClearPage();
  // The IDC of every record of the type, in list order.
  void FillIdcList();
  // The grid shows the engine's Type-1 table, or record `index` of the type.
  void ShowType1Fields();
  void ShowRecordFields(int index);
  // The viewer gets a copy of the record's bitmap (empty when it has none).
  void DrawRecordBitmap(int index);
  // Selects an IDC entry without running the click handler.
  void SelectIdcEntry(int row);
  int SelectedIdcRow() const;
  // The selected IDC entry read as an integer; 1 when it does not read as one.
  int SelectedIdc() const;
  // Selects a selector item without running the change handler.
  void SelectComboItem(int index);

  // ---- Hooks for subclasses
  // After the type's images were decoded (CreateHBITMAPsForTypeN) while the
  // page is filled: the fingerprint page draws its hand view here.
  virtual void AfterImagesCreated() {}
  // The fingerprint view type changed (0, 1, 2). This page has no hand view,
  // so it shows the IDC list, grid and viewer for every view type.
  virtual void ApplyViewType(int viewType);

 signals:
  // The user picked an IDC entry (TypeNListBoxClick).
  void idcListClicked(int type);
  // The user asked to open the field on this page row on its side page
  // (TypeNStringGridSelChanged): a double-click that does not edit in place,
  // Enter, or the context menu. A mere selection only reads it in place.
  void gridRowHandedOver(int type, int pageRow);
  // The user switched "Only fields present".
  void onlyFieldsPresentToggled(bool only);
  // A value typed into the grid (double-click on an editable value).
  void fieldEdited(int type, int recordIndex, int field, const QString& value);
  // The user changed the naming or view selector.
  void comboBoxChanged(int type, int index);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The page's outer layout: subclasses add their own views below the splitter.
  QVBoxLayout* PageLayout() const { return pageLayout_; }
  // Shows or hides the splitter with the fields, the list and the picture.
  void SetRecordAreaVisible(bool visible);

 private:
  void ApplyColumnWidths();
  // After the grid was filled again: column widths, and `field` selected
  // (read in the detail pane) where the vertical scroll position was.
  void ReselectAfterRefill(int field);
  void FitDescriptionColumn();
  void ApplySplitterSizes();
  void ShowDetailOfRow(int row);
  void HandOverRow(int row);
  void ShowGridMenu(const QPoint& at);
  void ShowXmlTree(const std::vector<XmlTreeRow>* rows);
  // The minutiae views follow the record shown (-1: none).
  void ShowMinutiaeOf(int index);

  const RecordPageInfo& info_;
  QLabel* idcLabel_ = nullptr;
  QListWidget* listBox_ = nullptr;
  QSplitter* fields_ = nullptr;  // the grid above the XML view
  QTableView* grid_ = nullptr;
  QTreeWidget* xmlTree_ = nullptr;
  FieldGridModel* model_ = nullptr;
  FitImageView* image_ = nullptr;
  QComboBox* comboBox_ = nullptr;
  QDateEdit* dateControl_ = nullptr;
  QTableWidget* minutiaGrid_ = nullptr;
  MinutiaePanel* minutiaePanel_ = nullptr;
  MinutiaePrintView* minutiaePrint_ = nullptr;
  MinutiaeToggle* minutiaeToggle_ = nullptr;
  RecordImageActions* imageActions_ = nullptr;
  int shownRecord_ = -1;  // the record whose picture the viewer shows
  FieldDetailPane* detail_ = nullptr;
  QCheckBox* onlyPresent_ = nullptr;
  QAction* openField_ = nullptr;
  QMenu* gridMenu_ = nullptr;
  QSplitter* split_ = nullptr;
  QWidget* sideColumn_ = nullptr;  // the IDC list and the picture
  QVBoxLayout* pageLayout_ = nullptr;
  int wantedFieldsWidth_ = 0;  // applied on showing; 0: the default
  int wantedGridHeight_ = 0;
  bool sizesApplied_ = false;
  bool splittersMoved_ = false;
  int descriptionWidth_ = 0;      // the description column's content width
  int autoDescriptionWidth_ = -1;  // the width last given to it (not the user's)
  bool filling_ = false;
};
