/*
 * Connects a leading capture in slot 0 and an optional second one in slot 1 to the picture view,
 * timeline, plots and labels. Opening, seeking, stepping, playing and changing the decoding lead
 * to ShowRecord, which fetches frames through the read-aheads into shown_, compares them and calls
 * Redraw; Redraw fills the widgets from that stored state. Captures are still being walked after
 * they open, so walkTimer_ runs PollWalk to pick up new records and scan results until both are
 * finished. A change of file, pairing or decoding must restart the scan and that timer.
 */
#include "viewer/viewer_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "frame/bayer_pattern.h"
#include "frame/picture_type.h"
#include "platform/dialog/file_dialog.h"
#include "platform/message/message_box.h"
#include "viewer/frame_image.h"
#include "viewer/frame_statistics.h"
#include "viewer/frame_view.h"
#include "viewer/pixel_readout.h"
#include "viewer/plot_widgets.h"
#include "viewer/timeline_widget.h"
#include "viewer/viewer_texts.h"

namespace {

constexpr std::size_t kReadAhead = 3;
constexpr int64_t kPageStep = 10;
constexpr double kDefaultRate = 30.0;

QString TypeText(int32_t code) {
  const std::optional<std::string_view> name = PictureTypeName(code);
  return name ? QString("%1 (%2)").arg(QString::fromUtf8(name->data(), static_cast<int>(name->size()))).arg(code)
              : QString::number(code);
}

// A nameless grey sample shows its width instead, as in "10-bit 513"; named fields read like "Y
// 120  U 128  V 128".
QString RawText(const std::vector<RawField>& raw) {
  QStringList parts;
  for (const RawField& field : raw) {
    if (field.name.empty()) {
      parts << QString("%1-bit %2").arg(field.bits).arg(field.value);
    } else {
      parts << QString("%1 %2").arg(QString::fromUtf8(field.name.data(), static_cast<int>(field.name.size())))
                   .arg(field.value);
    }
  }
  return parts.join("  ");
}

}  // namespace

// The widgets are created before BuildMenus because its actions connect to view_, which must exist
// by then. Layouts, scroll area and splitter take them as children, so Qt deletes them with the
// window.
ViewerWindow::ViewerWindow() {
  setWindowTitle("torvex-view");
  view_ = new FrameView;
  timeline_ = new TimelineWidget;
  histogram_ = new HistogramWidget;
  waveform_ = new WaveformWidget;
  header_ = new QLabel;
  readoutLabel_ = new QLabel;
  comparisonLabel_ = new QLabel;
  for (QLabel* label : {header_, readoutLabel_, comparisonLabel_}) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
  }
  // Room for three lines is kept even while the label is empty, so the picture above does not
  // change size as the pointer enters and leaves.
  readoutLabel_->setMinimumHeight(3 * fontMetrics().height());

  auto* left = new QWidget;
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(view_, 1);
  leftLayout->addWidget(timeline_);
  leftLayout->addWidget(readoutLabel_);

  auto* panel = new QWidget;
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->addWidget(header_);
  panelLayout->addWidget(comparisonLabel_);
  panelLayout->addWidget(histogram_);
  panelLayout->addWidget(waveform_);
  panelLayout->addStretch(1);
  auto* panelScroll = new QScrollArea;
  panelScroll->setWidget(panel);
  panelScroll->setWidgetResizable(true);
  panelScroll->setMinimumWidth(290);

  auto* splitter = new QSplitter;
  splitter->addWidget(left);
  splitter->addWidget(panelScroll);
  splitter->setStretchFactor(0, 1);
  setCentralWidget(splitter);

  BuildMenus();

  connect(view_, &FrameView::hovered, this, &ViewerWindow::ShowReadout);
  // Forgetting hovered_ keeps the next Redraw from writing the readout back after the pointer has
  // gone.
  connect(view_, &FrameView::left, this, [this] {
    hovered_.reset();
    readout_.clear();
    readoutLabel_->clear();
  });
  connect(timeline_, &TimelineWidget::seek, this, &ViewerWindow::ShowRecord);
  connect(&playTimer_, &QTimer::timeout, this, &ViewerWindow::Tick);
  connect(&walkTimer_, &QTimer::timeout, this, &ViewerWindow::PollWalk);
  resize(1100, 720);
}

ViewerWindow::~ViewerWindow() = default;

// Handlers are connected after the starting state is set, so no setChecked or setValue here
// reaches SetChoice or the timer while the window is being built.
void ViewerWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(Text(ViewerText::kFileMenu));
  file->addAction(Text(ViewerText::kOpen), QKeySequence::Open, this, [this] { ChooseFile(0); });
  file->addAction(Text(ViewerText::kOpenSecond), this, [this] { ChooseFile(1); });
  file->addAction(Text(ViewerText::kExportPng), QKeySequence(Qt::CTRL | Qt::Key_E), this,
                  &ViewerWindow::ChooseExport);
  file->addAction(Text(ViewerText::kCopy), QKeySequence::Copy, this, &ViewerWindow::CopyFrame);
  file->addAction(Text(ViewerText::kConvert), this, &ViewerWindow::Convert);
  file->addSeparator();
  file->addAction(Text(ViewerText::kQuit), QKeySequence::Quit, this, &QWidget::close);

  QMenu* view = menuBar()->addMenu(Text(ViewerText::kViewMenu));
  view->addAction(Text(ViewerText::kZoomIn), QKeySequence::ZoomIn, view_, &FrameView::ZoomIn);
  view->addAction(Text(ViewerText::kZoomOut), QKeySequence::ZoomOut, view_, &FrameView::ZoomOut);
  view->addAction(Text(ViewerText::kZoomFit), QKeySequence(Qt::CTRL | Qt::Key_0), this,
                  [this] { view_->SetZoom(0); });
  view->addAction(Text(ViewerText::kZoomActual), QKeySequence(Qt::CTRL | Qt::Key_1), this,
                  [this] { view_->SetZoom(1); });
  view->addSeparator();
  flip_ = view->addAction(Text(ViewerText::kFlip));
  flip_->setCheckable(true);
  flip_->setChecked(true);
  connect(flip_, &QAction::toggled, this, [this](bool on) {
    DecodeChoice choice = choice_;
    choice.flipVertical = on;
    SetChoice(choice);
  });

  BuildTypeMenu(menuBar()->addMenu(Text(ViewerText::kTypeMenu)));

  QMenu* compare = menuBar()->addMenu(Text(ViewerText::kCompareMenu));
  auto* modes = new QActionGroup(this);
  for (const bool difference : {false, true}) {
    QAction* action = compare->addAction(Text(difference ? ViewerText::kDifference : ViewerText::kSideBySide));
    action->setCheckable(true);
    action->setChecked(!difference);
    modes->addAction(action);
    connect(action, &QAction::triggered, this, [this, difference] { SetDifference(difference); });
  }
  compare->addSeparator();
  auto* pairings = new QActionGroup(this);
  for (const Pairing pairing : {Pairing::kPosition, Pairing::kFrameNumber}) {
    QAction* action = compare->addAction(
        Text(pairing == Pairing::kPosition ? ViewerText::kByPosition : ViewerText::kByFrameNumber));
    action->setCheckable(true);
    action->setChecked(pairing == Pairing::kPosition);
    pairings->addAction(action);
    connect(action, &QAction::triggered, this, [this, pairing] { SetPairing(pairing); });
  }

  QMenu* playMenu = menuBar()->addMenu(Text(ViewerText::kPlayMenu));
  // The menu and the toolbar share this one action, so its check mark shows the play state in
  // both. SetPlaying runs on toggled, whether the user or the code changed it.
  play_ = playMenu->addAction(Text(ViewerText::kPlay));
  play_->setCheckable(true);
  play_->setShortcut(Qt::Key_Space);
  connect(play_, &QAction::toggled, this, &ViewerWindow::SetPlaying);

  QToolBar* bar = addToolBar("controls");
  bar->setMovable(false);
  bar->addAction(play_);
  rate_ = new QDoubleSpinBox;
  rate_->setRange(0.1, 1000);
  rate_->setDecimals(3);
  rate_->setValue(kDefaultRate);
  rate_->setSuffix(" " + Text(ViewerText::kRate));
  connect(rate_, &QDoubleSpinBox::valueChanged, this, [this] {
    // A running timer restarts with the new interval; a stopped one stays stopped, as SetPlaying
    // reads the rate when playback begins.
    if (playTimer_.isActive()) playTimer_.start(static_cast<int>(std::lround(1000 / rate_->value())));
  });
  bar->addWidget(rate_);
  bar->addSeparator();
  bar->addWidget(new QLabel(Text(ViewerText::kGoTo) + " "));
  goTo_ = new QLineEdit;
  goTo_->setMaximumWidth(140);
  // After a successful jump the focus leaves the text field, so the arrow keys stop moving its
  // cursor; after a failed one it stays for another try.
  connect(goTo_, &QLineEdit::returnPressed, this, [this] {
    if (GoTo(goTo_->text())) view_->setFocus();
  });
  bar->addWidget(goTo_);
}

void ViewerWindow::BuildTypeMenu(QMenu* menu) {
  types_ = new QActionGroup(this);
  // The handler holds its own copy of type, takes choice_ as it is at the click and changes one
  // field, so the flip and Bayer settings survive a change of type.
  const auto addType = [&](const QString& text, std::optional<PictureType> type) {
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(!type);
    types_->addAction(action);
    connect(action, &QAction::triggered, this, [this, type] {
      DecodeChoice choice = choice_;
      choice.type = type;
      SetChoice(choice);
    });
  };
  addType(Text(ViewerText::kOwnType), std::nullopt);
  menu->addSeparator();
  for (int32_t code = 0; code <= 10; ++code) addType(TypeText(code), static_cast<PictureType>(code));

  QMenu* bayer = menu->addMenu(Text(ViewerText::kBayerMenu));
  bayer_ = new QActionGroup(this);
  const auto addPattern = [&](const QString& text, std::optional<BayerPattern> pattern) {
    QAction* action = bayer->addAction(text);
    action->setCheckable(true);
    action->setChecked(!pattern);
    bayer_->addAction(action);
    connect(action, &QAction::triggered, this, [this, pattern] {
      DecodeChoice choice = choice_;
      choice.bayer = pattern ? std::optional<Demosaicing>(Demosaicing{*pattern, DemosaicMethod::kMalvar})
                             : std::nullopt;
      SetChoice(choice);
    });
  };
  addPattern(Text(ViewerText::kNoBayer), std::nullopt);
  for (const BayerPattern pattern : {BayerPattern::kRggb, BayerPattern::kBggr, BayerPattern::kGrbg, BayerPattern::kGbrg}) {
    const std::string_view name = BayerPatternName(pattern);
    addPattern(QString::fromUtf8(name.data(), static_cast<int>(name.size())), pattern);
  }
}

// The file is opened into a local first, so on failure the method returns false with the current
// capture, scan and playback untouched.
bool ViewerWindow::OpenFile(const QString& path, int slot) {
  std::string failure;
  std::unique_ptr<Capture> capture = Capture::Open(path.toStdString(), &failure);
  if (!capture) {
    // Both strings go into one arg call, which fills the two places at once. With two calls, a %2
    // inside the path would be filled with the failure text too.
    statusBar()->showMessage(Text(ViewerText::kOpenFailed).arg(path, QString::fromStdString(failure)));
    return false;
  }
  SetPlaying(false);
  // The read-ahead was built on this slot's capture, so it goes before the capture does.
  readAhead_[slot].reset();
  captures_[slot] = std::move(capture);
  readAhead_[slot] = std::make_unique<FrameReadAhead>(*captures_[slot], kReadAhead);
  // Slot 0 leads: position, timeline, playing rate and title follow it, while a second file leaves
  // the position where it was.
  if (slot == 0) {
    current_ = 0;
    timeline_->SetCapture(captures_[0].get());
    if (const std::optional<double> rate = captures_[0]->Rate()) rate_->setValue(*rate);
    setWindowTitle(QFileInfo(path).fileName() + " — torvex-view");
  }
  statusBar()->clearMessage();
  RestartScan();
  walkTimer_.start(100);
  // The walk has at least begun: the first record is there almost at once.
  for (int i = 0; i < 200 && captures_[slot]->Count() == 0 && !captures_[slot]->WalkDone(); ++i) {
    QThread::msleep(1);
  }
  timeline_->SetDiffering({});
  ShowRecord(current_);
  return true;
}

// Results found under the old files, pairing or decoding no longer hold, so both the scan and
// differing_ are dropped. A new scan needs both slots filled. The caller starts walkTimer_ itself,
// since PollWalk is what fetches the results.
void ViewerWindow::RestartScan() {
  scan_.reset();
  differing_.clear();
  if (captures_[0] && captures_[1]) {
    scan_ = std::make_unique<ComparisonScan>(captures_[0]->Path(), captures_[1]->Path(), pairing_, choice_);
  }
  timeline_->SetDiffering({});
}

// Merges the scan's results with records found to differ while shown, so a mark can appear before
// the scan gets there. set_union needs both lists ascending and keeps a shared record once: 2, 5
// and 5, 9 give 2, 5, 9.
std::vector<std::size_t> ViewerWindow::Differing() const {
  std::vector<std::size_t> all = scan_ ? scan_->Differing() : std::vector<std::size_t>{};
  std::vector<std::size_t> merged;
  std::set_union(all.begin(), all.end(), differing_.begin(), differing_.end(), std::back_inserter(merged));
  return merged;
}

void ViewerWindow::PollWalk() {
  timeline_->Refresh();
  // Done is asked before the results are read. A scan that ends in between leaves walking true,
  // and the next poll fetches its last results; in the other order the timer could stop without
  // them.
  bool walking = scan_ && !scan_->Done();
  timeline_->SetDiffering(Differing());
  for (const auto& capture : captures_) walking = walking || (capture && !capture->WalkDone());
  if (!shown_[0] && captures_[0] && captures_[0]->Count() > 0) ShowRecord(current_);
  if (!walking) {
    walkTimer_.stop();
    for (const auto& capture : captures_) {
      if (capture && !capture->WalkFailure().empty()) {
        statusBar()->showMessage(QString::fromStdString(capture->WalkFailure()));
      }
    }
  }
}

// Finds the partner in the second capture: the first record with the same frame number, or the
// record at the same position if the walk has reached it. With no partner the first frame is shown
// alone.
std::optional<std::size_t> ViewerWindow::Paired(std::size_t record) const {
  if (!captures_[1]) return std::nullopt;
  if (pairing_ == Pairing::kFrameNumber) {
    return captures_[1]->FindFrameNumber(captures_[0]->FrameNumber(record));
  }
  if (record < captures_[1]->Count()) return record;
  return std::nullopt;
}

void ViewerWindow::ShowRecord(std::size_t record) {
  if (!captures_[0]) return;
  const std::size_t count = captures_[0]->Count();
  if (count == 0) {
    shown_ = {};
    Redraw();
    return;
  }
  current_ = std::min(record, count - 1);
  shown_[0] = readAhead_[0]->Get(current_, choice_);
  // Cleared first, so a record without a partner does not keep the previous partner or its
  // comparison.
  shown_[1] = nullptr;
  comparison_.reset();
  if (const std::optional<std::size_t> paired = Paired(current_)) {
    shown_[1] = readAhead_[1]->Get(*paired, choice_);
    comparison_ = CompareFrames(*shown_[0], *shown_[1]);
    // differing_ stays ascending and free of duplicates, as Differing requires: with 3 and 9
    // stored, record 5 goes in before 9, and showing it again adds nothing.
    const auto at = std::lower_bound(differing_.begin(), differing_.end(), current_);
    if (comparison_->Differ() && (at == differing_.end() || *at != current_)) {
      differing_.insert(at, current_);
      timeline_->SetDiffering(Differing());
    }
  }
  Redraw();
}

// Draws from shown_, comparison_ and difference_ as they stand, so a change of display mode needs
// no new loading. With no frame the view gets an empty list.
void ViewerWindow::Redraw() {
  timeline_->SetCurrent(current_);
  std::vector<QImage> images;
  const std::shared_ptr<const LoadedFrame>& frame = shown_[0];
  if (frame) {
    if (shown_[1] && difference_) {
      images.push_back(ImageOf(DifferenceOf(*frame, *shown_[1])));
    } else {
      images.push_back(ImageOf(*frame));
      if (shown_[1]) images.push_back(ImageOf(*shown_[1]));
    }
    histogram_->SetHistogram(HistogramOf(*frame));
    waveform_->SetWaveform(WaveformOf(*frame, 256));
    // A frame's failure takes the status bar; a good frame clears it, except when the walk itself
    // failed, so that stepping does not wipe that message.
    if (!frame->failure.empty()) {
      statusBar()->showMessage(Text(ViewerText::kFrameFailed).arg(QString::fromStdString(frame->failure)));
    } else if (captures_[0]->WalkFailure().empty()) {
      statusBar()->clearMessage();
    }
  }
  view_->SetImages(std::move(images));
  // The pixel under the pointer has the new frame's values.
  if (hovered_) ShowReadout((*hovered_)[0], (*hovered_)[1], (*hovered_)[2]);
  header_->setText(HeaderText());
  comparisonLabel_->setText(ComparisonText());
}

QString ViewerWindow::HeaderText() const {
  const std::shared_ptr<const LoadedFrame>& frame = shown_[0];
  if (!frame) return Text(ViewerText::kNoFrame);
  const Capture& capture = *captures_[0];
  QStringList lines;
  lines << QString("%1: %2").arg(Text(ViewerText::kRecords)).arg(capture.Count()) +
               (capture.WalkDone() ? QString() : " " + Text(ViewerText::kWalking));
  // For an FRM record the lines come from its header, not from the type or pattern in choice_.
  if (frame->frm) {
    const FrmFrameHeader& h = frame->frm->header;
    const RecordMarks marks = capture.Marks(frame->record);
    lines << QString("%1: %2").arg(Text(ViewerText::kWidth)).arg(h.width)
          << QString("%1: %2").arg(Text(ViewerText::kHeight)).arg(h.height)
          << QString("%1: %2").arg(Text(ViewerText::kType), TypeText(h.pictureType))
          << QString("%1: %2").arg(Text(ViewerText::kBitDepth)).arg(h.bitDepth)
          << QString("%1: %2").arg(Text(ViewerText::kFrameNumber)).arg(h.frameNumber)
          << QString("%1: %2").arg(Text(ViewerText::kDataSize)).arg(h.dataSize)
          << QString("%1: %2 %3 %4 %5 %6")
                 .arg(Text(ViewerText::kReserved))
                 .arg(h.reserved0)
                 .arg(h.reserved1)
                 .arg(h.reserved2[0])
                 .arg(h.reserved2[1])
                 .arg(h.reserved2[2])
          << QString("%1: %2").arg(Text(ViewerText::kOffset)).arg(frame->frm->offset);
    QStringList marked;
    if (marks.gap) marked << Text(ViewerText::kGap);
    if (marks.sizeChange) marked << Text(ViewerText::kSizeChange);
    if (marks.typeChange) marked << Text(ViewerText::kTypeChange);
    if (marks.cutShort) marked << Text(ViewerText::kCutShort);
    if (!marked.isEmpty()) lines << marked.join(", ");
  } else {
    lines << QString("%1: %2").arg(Text(ViewerText::kWidth)).arg(frame->width)
          << QString("%1: %2").arg(Text(ViewerText::kHeight)).arg(frame->height)
          << QString("%1: %2").arg(Text(ViewerText::kCodec), QString::fromStdString(capture.Codec()))
          << QString("%1: %2").arg(Text(ViewerText::kPosition)).arg(capture.FrameNumber(frame->record));
    if (const std::optional<double> rate = capture.Rate()) {
      lines << QString("%1 %2").arg(*rate, 0, 'f', 3).arg(Text(ViewerText::kRate));
    }
  }
  return lines.join("\n");
}

QString ViewerWindow::ComparisonText() const {
  if (!captures_[1]) return {};
  if (!comparison_) return Text(ViewerText::kNoFrame);
  // Identical frames have no error and so an infinite PSNR, for which QString::number would write
  // "inf".
  const QString psnr = std::isinf(comparison_->psnr) ? QString("∞") : QString::number(comparison_->psnr, 'f', 2);
  // The first arg call fills %1 to %3 together; the next two fill %4 and %5.
  QString text = QString("%1 %2 dB, %3 %4 (%5)")
                     .arg(Text(ViewerText::kPsnr), psnr, Text(ViewerText::kLargestDifference))
                     .arg(comparison_->largest)
                     .arg(Text(comparison_->rawSamples ? ViewerText::kRawSamples : ViewerText::kDecodedPixels));
  if (comparison_->Differ()) text += " — " + Text(ViewerText::kDiffers);
  return text;
}

QString ViewerWindow::ReadoutText() const { return readout_; }

QString ViewerWindow::StatusText() const { return statusBar()->currentMessage(); }

void ViewerWindow::ShowReadout(int image, int x, int y) {
  hovered_ = {image, x, y};
  QStringList lines;
  // One difference image stands for both frames, so its pixel is read from slots 0 and 1 and can
  // give two lines; side by side, the image index is the slot.
  const int first = difference_ ? 0 : image;
  const int last = difference_ ? 1 : image;
  for (int slot = first; slot <= last; ++slot) {
    const std::shared_ptr<const LoadedFrame>& frame = shown_[slot];
    if (!frame) continue;
    const std::optional<PixelReadout> readout = ReadPixel(*frame, x, y);
    // With two pictures of unequal size, a position may lie inside one and outside the other.
    if (!readout) continue;
    QString line = QString("x %1, y %2   ").arg(x).arg(y);
    if (!readout->raw.empty()) line += RawText(readout->raw) + "   ";
    line += QString("B %1  G %2  R %3").arg(readout->blue).arg(readout->green).arg(readout->red);
    lines << line;
  }
  readout_ = lines.join("\n");
  readoutLabel_->setText(readout_);
}

void ViewerWindow::Step(int64_t records) {
  if (!captures_[0] || captures_[0]->Count() == 0) return;
  const int64_t last = static_cast<int64_t>(captures_[0]->Count()) - 1;
  // The sum is signed: from record 3 a step of -10 gives -7 and is clamped to 0, where std::size_t
  // would wrap to a huge number.
  ShowRecord(static_cast<std::size_t>(std::clamp<int64_t>(static_cast<int64_t>(current_) + records, 0, last)));
}

// "#120" looks up frame number 120, while "120" goes to record 120, counted from 0. Text that is
// no number, or names nothing among the records walked so far, returns false and leaves the
// display alone.
bool ViewerWindow::GoTo(const QString& text) {
  if (!captures_[0]) return false;
  const QString trimmed = text.trimmed();
  bool ok = false;
  if (trimmed.startsWith('#')) {
    const qlonglong number = trimmed.mid(1).toLongLong(&ok);
    if (!ok) return false;
    const std::optional<std::size_t> record = captures_[0]->FindFrameNumber(number);
    if (!record) return false;
    ShowRecord(*record);
    return true;
  }
  const qulonglong record = trimmed.toULongLong(&ok);
  if (!ok || record >= captures_[0]->Count()) return false;
  ShowRecord(static_cast<std::size_t>(record));
  return true;
}

void ViewerWindow::SetChoice(const DecodeChoice& choice) {
  // choice_ is stored before RestartScan, which hands it to the new scan. The timer may have
  // stopped already, so it is started again to collect the results.
  choice_ = choice;
  RestartScan();
  walkTimer_.start(100);
  ShowRecord(current_);
}

void ViewerWindow::SetDifference(bool difference) {
  difference_ = difference;
  Redraw();
}

void ViewerWindow::SetPairing(Pairing pairing) {
  // Another pairing can change the partner of the record on display as well as the scan, hence the
  // new ShowRecord.
  pairing_ = pairing;
  RestartScan();
  walkTimer_.start(100);
  ShowRecord(current_);
}

void ViewerWindow::SetPlaying(bool playing) {
  // setChecked emits toggled, which calls this method again; the inner call finds the check mark
  // already right and goes no deeper.
  if (play_->isChecked() != playing) play_->setChecked(playing);
  if (!playing || !captures_[0]) {
    playTimer_.stop();
    return;
  }
  clock_ = captures_[0]->FrameNumber(current_);
  // A rate of 30 gives 1000 / 30 = 33.3, rounded to 33 ms; the range of rate_ keeps the interval
  // between 1 and 10000 ms.
  playTimer_.start(static_cast<int>(std::lround(1000 / rate_->value())));
}

void ViewerWindow::Tick() {
  if (!captures_[0]) return;
  ++clock_;
  const std::size_t before = current_;
  const std::size_t next = PlayedRecord(*captures_[0], current_, clock_);
  // clock_ has advanced even when PlayedRecord returns the same record, so the picture holds and a
  // later tick may move on. Playing ends at the last record once the walk is done; before that,
  // more records may still arrive.
  if (next == before) {
    if (before + 1 >= captures_[0]->Count() && captures_[0]->WalkDone()) SetPlaying(false);
    return;
  }
  // Frame numbers that go backwards restart the clock.
  if (captures_[0]->FrameNumber(next) < captures_[0]->FrameNumber(before)) {
    clock_ = captures_[0]->FrameNumber(next);
  }
  ShowRecord(next);
}

void ViewerWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Right:
      Step(1);
      break;
    case Qt::Key_Left:
      Step(-1);
      break;
    case Qt::Key_PageDown:
      Step(kPageStep);
      break;
    case Qt::Key_PageUp:
      Step(-kPageStep);
      break;
    case Qt::Key_Home:
      ShowRecord(0);
      break;
    case Qt::Key_End:
      if (captures_[0] && captures_[0]->Count() > 0) ShowRecord(captures_[0]->Count() - 1);
      break;
    default:
      QMainWindow::keyPressEvent(event);
  }
}

void ViewerWindow::ChooseFile(int slot) {
  const std::string filter = Text(ViewerText::kCaptureFiles).toStdString() + "|*.frm;*.avi||";
  CFileDialog chooser(true, "frm", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter);
  // The menu text serves as the title: "&Open…" becomes "Open…", since the & is meant for menus.
  chooser.SetTitle(Text(slot == 0 ? ViewerText::kOpen : ViewerText::kOpenSecond).remove('&').toStdString());
  if (chooser.DoModal() == IDOK) OpenFile(QString::fromStdString(chooser.GetPathName()), slot);
}

void ViewerWindow::ChooseExport() {
  if (!shown_[0]) return;
  const std::string filter = Text(ViewerText::kPngFiles).toStdString() + "|*.png||";
  CFileDialog chooser(false, "png", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, filter);
  chooser.SetTitle(Text(ViewerText::kExportPng).remove('&').toStdString());
  if (chooser.DoModal() == IDOK) ExportPng(QString::fromStdString(chooser.GetPathName()));
}

// Writes the difference image when that mode has two frames to work on, else the first capture's
// frame alone.
bool ViewerWindow::ExportPng(const QString& path) {
  if (!shown_[0]) return false;
  const QByteArray png = shown_[1] && difference_ ? PngOf(DifferenceOf(*shown_[0], *shown_[1]))
                                                  : PngOf(*shown_[0]);
  QFile file(path);
  // A short write or -1 counts as failure. flush pushes out buffered bytes, so a full disk can
  // show up here and not after success has been returned.
  if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.flush()) {
    statusBar()->showMessage(Text(ViewerText::kExportFailed).arg(path));
    return false;
  }
  return true;
}

void ViewerWindow::CopyFrame() {
  if (!shown_[0]) return;
  // The image is picked by the same rule as in ExportPng.
  QApplication::clipboard()->setImage(shown_[1] && difference_ ? ImageOf(DifferenceOf(*shown_[0], *shown_[1]))
                                                               : ImageOf(*shown_[0]));
}

void ViewerWindow::Convert() {
  if (!captures_[0]) return;
  // The dialog installed beside the viewer, else the one on the path.
  const QString beside = QCoreApplication::applicationDirPath() + "/torvex";
  const QString program = QFileInfo(beside).isExecutable() ? beside : QString("torvex");
  // A detached process keeps running after the viewer closes. It is given the first capture's path
  // alone, even while two are compared.
  QProcess::startDetached(program, {QString::fromStdString(captures_[0]->Path())});
}
