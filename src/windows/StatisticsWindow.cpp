/*
 * Lets the user pick curve sets, channels and statistic types, then measures and tabulates them,
 * compares two sets, or writes one of two exports. The selection lists record click order, so
 * blocks and file lines follow it. A Compute works one data set at a time: bandsOf matches the
 * first data set's channels to that data set's bands, and measure writes into curveSets_ or into
 * copies. showStatisticsOf then turns the result into cells before the next data set is measured,
 * and fillDifferenceRows reads both blocks back. The large export reads the grid, then one OpenMP
 * thread per file writes rows into LargeFiles, which commit together.
 */
#include "windows/StatisticsWindow.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <omp.h>

#include <QClipboard>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTableWidget>

#include "analysis/CurveDistance.h"
#include "app/WidgetUtils.h"
#include "forms/StatisticsWindowForm.h"
#include "io/AtomicFile.h"
#include "io/File.h"
#include "measurement/CurveSetStatistics.h"
#include "tools/TaskRunner.h"
#include "windows/StatisticsCells.h"
#include "windows/ToolWindowSupport.h"

namespace {

constexpr int kStatisticTypes = 4;
// The large export's team: one thread per file.
constexpr int kLargeThreads = StatisticsExport::kLargeFileCount;
// A writer thread hands its lines to the file in chunks of about this size,
// so memory stays flat whatever the grid.
constexpr std::size_t kFlushBytes = std::size_t(1) << 20;

void warn(const QString& text)
{
    showMessageBox(text, 2);
}

bool hasIndex(const QList<UI::CurveSet>& sets, int index)
{
    return index >= 0 && index < sets.size();
}

// What makes two bands of different data sets the same band: the band code,
// or the display name of a band without code.
std::pair<std::string, std::string> bandKind(const IO::Band& band)
{
    // The name counts only when the code is empty, so coded bands match by code even when their
    // names differ.
    return {band.code, band.code.empty() ? band.name : std::string()};
}

// The band of `to` that is band `band` of `from`: the n-th band of a kind in
// `from` is the n-th of that kind in `to`; -1 when `to` has none.
int matchingBand(const IO::File& from, int band, const IO::File& to)
{
    // The same file returns the band unchanged, before any range check. Example: from has codes
    // B04, B08, B04 and band 2 is asked. One B04 comes before it, so its rank is 1, and the answer
    // is the second B04 of `to`, or -1 when `to` has only one.
    if (&from == &to)
        return band;
    if (band < 0 || band >= static_cast<int>(from.bands.size()))
        return -1;
    const auto kind = bandKind(from.bands[static_cast<std::size_t>(band)]);
    int rank = 0;
    for (int b = 0; b < band; ++b) {
        if (bandKind(from.bands[static_cast<std::size_t>(b)]) == kind)
            ++rank;
    }
    for (std::size_t b = 0; b < to.bands.size(); ++b) {
        if (bandKind(to.bands[b]) == kind && rank-- == 0)
            return static_cast<int>(b);
    }
    return -1;
}

// The bands a list of matched bands names, without the missing ones.
QList<int> presentBands(const QList<int>& bands)
{
    QList<int> present;
    for (int band : bands) {
        if (band >= 0)
            present.append(band);
    }
    return present;
}

} // namespace

StatisticsWindow::StatisticsWindow(QList<UI::CurveSet>& curveSets, QList<IO::File*> dataFiles, int bandLevel,
                                   bool areaMonitoring, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::StatisticsWindow>())
    , level(bandLevel)
    , curveSets_(areaMonitoring ? ownedCurveSets_ : curveSets)
    , dataFiles_(std::move(dataFiles))
    , owner_(dataFiles_.value(0))
{
    // curveSets_ is bound to ownedCurveSets_ in this case, which takes the caller's sets and
    // leaves the caller's list empty. Otherwise measurements write straight into the caller's
    // list.
    if (areaMonitoring) {
        ownedCurveSets_ = std::move(curveSets);
        curveSets.clear();
    }
    ui->setupUi(this);
    trackSelectionOrder(ui->listWidgetStatisticsCurves, curveOrder_);
    trackSelectionOrder(ui->listWidgetStatisticsTypes, typeOrder_);
    installRangeCopy(ui->tableWidget);
    // The menu's "Save as" entries have no function; Close asks as the
    // title bar's button does.
    ui->actionSave_as->setEnabled(false);
    ui->actionSave_as_2->setEnabled(false);
    connect(ui->actionClose, &QAction::triggered, this, &QWidget::close);

    // Area monitoring disables the controls and at once compares sets 0 and 1, if both exist and
    // hold curves.
    if (areaMonitoring) {
        ui->groupBoxControls->setEnabled(false);
        const QList<int> pair{0, 1};
        if (ownedCurveSets_.size() >= 2 && comparable(pair)) {
            clearTable(6);
            showComparison(pair);
        }
    } else {
        fillStatisticsList();
        fillCurveSetList();
        fillChannelList();
    }
    for (QWidget* unused : QList<QWidget*>{ui->label, ui->label_2, ui->doubleSpinBoxRHLparam,
                                           ui->doubleSpinBoxRHLtimestep})
        unused->hide();
}

StatisticsWindow::~StatisticsWindow()
{
    // The children go after this object's members: nothing of theirs may
    // reach the order lists or the filter any more.
    ui->tableWidget->removeEventFilter(this);
    for (QListWidget* list : {ui->listWidgetStatisticsCurves, ui->listWidgetStatisticsTypes})
        list->selectionModel()->disconnect(this);
}

void StatisticsWindow::setCurveSetOwner(IO::File* owner)
{
    owner_ = owner;
}

// ---------------------------------------------------------------------------
// Lists and selection
// ---------------------------------------------------------------------------

void StatisticsWindow::trackSelectionOrder(QListWidget* list, QList<int>& order)
{
    // The lambda holds a reference to a member list, which is why the destructor disconnects it.
    // Example: selecting row 3 and then row 1 gives order {3, 1}; deselecting 3 then leaves {1}.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [&order](const QItemSelection& selected, const QItemSelection& deselected) {
                for (const QModelIndex& index : deselected.indexes())
                    order.removeAll(index.row());
                // Rows selected together (Select All) join in list order.
                QList<int> rows;
                for (const QModelIndex& index : selected.indexes())
                    rows.append(index.row());
                std::sort(rows.begin(), rows.end());
                for (int row : rows) {
                    if (!order.contains(row))
                        order.append(row);
                }
            });
}

void StatisticsWindow::fillStatisticsList()
{
    // Both lists are rebuilt in type order 0..3, so list row i is type i, which readSelection
    // relies on.
    statisticsLabels.clear();
    statisticsKeys.clear();
    for (int type = 0; type < kStatisticTypes; ++type) {
        statisticsLabels.append(StatisticsTable::typeLabel(type));
        statisticsKeys.append(StatisticsTable::typeKey(type));
    }
    ui->listWidgetStatisticsTypes->clear();
    typeOrder_.clear();
    ui->listWidgetStatisticsTypes->addItems(statisticsLabels);
    // selectAll goes through the selection model, so the tracked order is filled with every row in
    // list order.
    ui->listWidgetStatisticsTypes->selectAll();
}

void StatisticsWindow::fillCurveSetList()
{
    ui->listWidgetStatisticsCurves->clear();
    curveOrder_.clear();
    for (const UI::CurveSet& set : curveSets_)
        ui->listWidgetStatisticsCurves->addItem(QString::fromStdString(set.name));
    ui->listWidgetStatisticsCurves->selectAll();
}

void StatisticsWindow::fillChannelList()
{
    ui->listWidgetStatisticsChannels->clear();
    const int count = channelCount();
    for (int band = 0; band < count; ++band)
        ui->listWidgetStatisticsChannels->addItem(channelName(band));
    ui->listWidgetStatisticsChannels->selectAll();
}

int StatisticsWindow::channelCount() const
{
    // Channels are the bands of the first data set; with no data set there are none.
    const IO::File* first = dataFiles_.value(0);
    return first ? static_cast<int>(first->bands.size()) : 0;
}

QString StatisticsWindow::channelCode(int channel) const
{
    const IO::File* first = dataFiles_.value(0);
    if (!first || channel < 0 || channel >= static_cast<int>(first->bands.size()))
        return QString();
    const IO::Band& band = first->bands[static_cast<std::size_t>(channel)];
    return QString::fromStdString(band.code.empty() ? band.name : band.code);
}

QString StatisticsWindow::channelName(int channel) const
{
    const IO::File* first = dataFiles_.value(0);
    return first ? QString::fromStdString(first->bandName(channel)) : QString();
}

QList<int> StatisticsWindow::bandsOf(const IO::File* file, const QList<int>& channels) const
{
    const IO::File* first = dataFiles_.value(0);
    QList<int> bands;
    // Each channel is matched by kind and rank into file; the result is -1 when file lacks it or
    // there is no first data set.
    for (int channel : channels)
        bands.append(first && file ? matchingBand(*first, channel, *file) : -1);
    return bands;
}

QList<int> StatisticsWindow::selectedCurveSets() const
{
    QList<int> rows;
    const QListWidget* list = ui->listWidgetStatisticsCurves;
    // Rows stay in click order; a row no longer selected or outside curveSets_ is skipped.
    for (int row : curveOrder_) {
        const QListWidgetItem* item = list->item(row);
        if (item && item->isSelected() && hasIndex(curveSets_, row))
            rows.append(row);
    }
    return rows;
}

bool StatisticsWindow::readSelection(QList<int>& curveSetIndexes, QList<int>& channels, QList<int>& types)
{
    curveSetIndexes = selectedCurveSets();
    channels.clear();
    const QListWidget* channelList = ui->listWidgetStatisticsChannels;
    const int bandCount = channelCount();
    for (const QListWidgetItem* item : channelList->selectedItems()) {
        const int row = channelList->row(item);
        if (row >= 0 && row < bandCount)
            channels.append(row);
    }
    // Channels are sorted ascending whatever order selectedItems gives, while sets and types keep
    // click order. Only the first empty selection, checked as channels, then sets, then types, is
    // warned about.
    std::sort(channels.begin(), channels.end());
    types.clear();
    for (int row : typeOrder_) {
        const QListWidgetItem* item = ui->listWidgetStatisticsTypes->item(row);
        if (item && item->isSelected() && row < kStatisticTypes)
            types.append(row);
    }
    if (channels.isEmpty()) {
        warn(tr("Select at least one channel"));
        return false;
    }
    if (curveSetIndexes.isEmpty()) {
        warn(tr("Select at least one curve"));
        return false;
    }
    if (types.isEmpty()) {
        warn(tr("Select at least one statistics type"));
        return false;
    }
    return true;
}

void StatisticsWindow::on_pushButtonStatisticsSelectAllCuves_clicked()
{
    ui->listWidgetStatisticsCurves->selectAll();
}

void StatisticsWindow::on_pushButtonStatisticsUnselectAllCurves_clicked()
{
    ui->listWidgetStatisticsCurves->clearSelection();
}

void StatisticsWindow::on_pushButtonStatisticsSelectAllChannels_clicked()
{
    ui->listWidgetStatisticsChannels->selectAll();
}

void StatisticsWindow::on_pushButtonStatisticsUnselectAllChannels_clicked()
{
    ui->listWidgetStatisticsChannels->clearSelection();
}

void StatisticsWindow::on_pushButtonStatisticsSelectAllStats_clicked()
{
    ui->listWidgetStatisticsTypes->selectAll();
}

void StatisticsWindow::on_pushButtonStatisticsUnselectAllStats_clicked()
{
    ui->listWidgetStatisticsTypes->clearSelection();
}

// ---------------------------------------------------------------------------
// Computation and the statistics table
// ---------------------------------------------------------------------------

StatisticsWindow::Unmeasured StatisticsWindow::measureSets(QList<UI::CurveSet>& sets,
                                                           const QList<int>& curveSetIndexes,
                                                           const QList<int>& channels, const QList<int>& types,
                                                           IO::File* file, int level, int margin)
{
    // There is one entry per index, so entries line up with curveSetIndexes even for a skipped
    // index.
    Unmeasured unmeasured(curveSetIndexes.size());
    // An empty list would mean every band of the file.
    if (channels.isEmpty())
        return unmeasured;
    const std::vector<int> bands(channels.begin(), channels.end());
    const std::vector<int> kinds(types.begin(), types.end());
    for (qsizetype s = 0; s < curveSetIndexes.size(); ++s) {
        const int index = curveSetIndexes[s];
        // A set that cannot be measured keeps the values it had.
        if (!hasIndex(sets, index) || computeCurveSetStatistics(sets[index], file, level, bands, kinds, margin))
            continue;
        // The measurement stops at the first band it cannot measure; each
        // band on its own tells which ones failed (the ones measured before
        // come out the same again).
        for (int band : channels) {
            if (!computeCurveSetStatistics(sets[index], file, level, {band}, kinds, margin))
                unmeasured[s].append(band);
        }
    }
    return unmeasured;
}

bool StatisticsWindow::computeStatistics(QList<int> curveSetIndexes, QList<int> channels, QList<int> types,
                                         IO::File* file, int margin)
{
    // Measures in place; the unmeasured lists are dropped and the result is always true.
    measureSets(curveSets_, curveSetIndexes, presentBands(bandsOf(file, channels)), types, file, level, margin);
    return true;
}

// Pads each chosen set's four lists with -1 up to the owner's band count, so any owner band index
// reaches a value; longer lists are left as they are.
void StatisticsWindow::growStatistics(const QList<int>& curveSetIndexes)
{
    if (!owner_)
        return;
    const std::size_t bandCount = owner_->bands.size();
    for (int index : curveSetIndexes) {
        if (!hasIndex(curveSets_, index))
            continue;
        for (int type = 0; type < kStatisticTypes; ++type) {
            std::vector<double>& list = curveSets_[index].statistic(type);
            if (list.size() < bandCount)
                list.resize(bandCount, -1.0);
        }
    }
}

void StatisticsWindow::computeMissingGeometry(QList<UI::CurveSet>& sets, const QList<int>& curveSetIndexes)
{
    for (int index : curveSetIndexes) {
        if (!hasIndex(sets, index))
            continue;
        for (UI::Curve& curve : sets[index].curves) {
            // Only curves with both values at -1 are computed, so existing geometry is kept.
            if (curve.area == -1.0 && curve.perimeter == -1.0)
                curve.computeGeometry();
        }
    }
}

QList<UI::CurveSet>& StatisticsWindow::measure(const QList<int>& curveSetIndexes, const QList<int>& channels,
                                               const QList<int>& types, IO::File* file, int margin,
                                               QList<UI::CurveSet>& measured, Unmeasured& unmeasured)
{
    // The result refers either to curveSets_ or to measured, so the caller must keep measured
    // alive while it reads the result.
    QList<UI::CurveSet>* target = &curveSets_;
    if (file != owner_) {
        // Another data set's values belong to no list of the main window;
        // they are kept at that data set's band indexes.
        measured = curveSets_;
        for (int index : curveSetIndexes) {
            if (hasIndex(measured, index))
                measured[index].resetStatistics(file ? static_cast<int>(file->bands.size()) : 0);
        }
        target = &measured;
    }
    const int bandLevel = level;
    // The task gets the lists and the file pointer by value and calls measureSets on target; its
    // return value lands in unmeasured.
    const bool reported = runWithProgressDialog<Unmeasured, QList<int>, QList<int>, QList<int>, IO::File*>(
        tr("Computing statistics..."), unmeasured,
        [target, bandLevel, margin](QList<int> indexes, QList<int> bands, QList<int> kinds, IO::File* data) {
            return measureSets(*target, indexes, bands, kinds, data, bandLevel, margin);
        },
        curveSetIndexes, channels, types, file);
    // A task that threw or was refused measured nothing it can vouch for.
    if (!reported)
        unmeasured = Unmeasured(curveSetIndexes.size(), channels);
    return *target;
}

double StatisticsWindow::metresPerPixel() const
{
    return owner_ ? owner_->groundPixelSize() : IO::File::defaultGroundPixelSize;
}

void StatisticsWindow::clearTable(int columns)
{
    QTableWidget* table = ui->tableWidget;
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(columns);
}

namespace {

// Cells outside the table's current size are dropped, so the row and column counts must be set
// first. The table takes ownership of each new item.
void putCells(QTableWidget* table, const QList<StatisticsTable::Cell>& cells)
{
    for (const StatisticsTable::Cell& cell : cells) {
        if (cell.row < 0 || cell.row >= table->rowCount() || cell.column < 0 || cell.column >= table->columnCount())
            continue;
        table->setItem(cell.row, cell.column, new QTableWidgetItem(cell.text));
    }
}

} // namespace

void StatisticsWindow::showStatisticsOf(const QList<UI::CurveSet>& sets, const QList<int>& curveSetIndexes,
                                        const QList<int>& channels, const QList<int>& bands,
                                        const QList<int>& types, IO::File* file, int offset,
                                        const Unmeasured& unmeasured)
{
    StatisticsTable::Block block;
    block.fileName = file ? QString::fromStdString(file->name) : QString();
    // Sets and unmeasured entries are appended together, so a skipped index does not shift later
    // sets' lists. value(s) gives an empty list past the end.
    for (qsizetype s = 0; s < curveSetIndexes.size(); ++s) {
        if (hasIndex(sets, curveSetIndexes[s])) {
            block.sets.append(&sets[curveSetIndexes[s]]);
            block.unmeasured.append(unmeasured.value(s));
        }
    }
    block.bands = bands;
    // Rows are the first data set's channels, whichever block fills them.
    for (int channel : channels)
        block.channelNames.append(channelName(channel));
    block.types = types;
    block.offset = offset;
    block.metresPerPixel = metresPerPixel();
    const StatisticsTable::Layout layout = StatisticsTable::statisticsBlock(block);
    // Both blocks of a Compute use the same sets, so their row counts agree; the header row is
    // kept for fillDifferenceRows.
    ui->tableWidget->setRowCount(layout.rowCount);
    putCells(ui->tableWidget, layout.cells);
    firstDifferenceRow = layout.headerRow;
}

void StatisticsWindow::showStatistics(QList<int> curveSetIndexes, QList<int> channels, QList<int> types,
                                      IO::File* file, int offset)
{
    computeMissingGeometry(curveSets_, curveSetIndexes);
    // Shows the values the sets already hold, in the data set's matched bands, without measuring.
    showStatisticsOf(curveSets_, curveSetIndexes, channels, bandsOf(file, channels), types, file, offset);
}

QString StatisticsWindow::unmeasuredLine(const IO::File* file, const QList<int>& channels, const QList<int>& bands,
                                         const Unmeasured& unmeasured, const QString& sentence) const
{
    QStringList codes;
    for (qsizetype i = 0; i < channels.size() && i < bands.size(); ++i) {
        const int band = bands[i];
        const auto lacksBand = [band](const QList<int>& failed) { return failed.contains(band); };
        // A channel is named when any set failed in its band here. The code is the first data
        // set's, so both data sets' messages use the same names.
        if (band >= 0 && std::any_of(unmeasured.begin(), unmeasured.end(), lacksBand))
            codes.append(channelCode(channels[i]));
    }
    if (codes.isEmpty())
        return QString();
    return sentence.arg(file ? QString::fromStdString(file->name) : QString(), codes.join(QStringLiteral(", ")));
}

void StatisticsWindow::fillDifferenceRows(QList<int> channels, QList<int> types, int offset)
{
    // Does nothing while firstDifferenceRow is negative. The values are read back from the table,
    // so this must run after both blocks are shown.
    if (firstDifferenceRow < 0)
        return;
    QTableWidget* table = ui->tableWidget;
    const QList<StatisticsTable::Cell> cells = StatisticsTable::differenceCells(
        firstDifferenceRow, static_cast<int>(channels.size()), types, offset, [table](int row, int column) {
            const QTableWidgetItem* item = table->item(row, column);
            return item ? item->text() : QString();
        });
    putCells(table, cells);
}

void StatisticsWindow::on_pushButtonStatisticsCompute_clicked()
{
    QList<int> indexes;
    QList<int> channels;
    QList<int> types;
    if (!readSelection(indexes, channels, types))
        return;
    const int fileCount = static_cast<int>(dataFiles_.size());
    // A difference compares one set across the two data sets, so only one set is allowed then.
    if (fileCount == 2 && indexes.size() > 1) {
        warn(tr("For difference select only one curve"));
        return;
    }
    // Padding comes before the first measurement, so the owner's lists reach every band.
    growStatistics(indexes);
    computeMissingGeometry(curveSets_, indexes);
    clearTable(StatisticsTable::statisticsColumnCount(static_cast<int>(indexes.size()), fileCount,
                                                      static_cast<int>(types.size())));
    const int w = StatisticsTable::blockWidth(static_cast<int>(types.size()));
    // Each block is filled from the list its computation wrote, before the
    // next computation runs. A channel is measured on each data set in that
    // data set's band of the same code; one the data set lacks keeps its
    // cells, and so its differences, empty.
    const IO::File* lacking = nullptr;
    QStringList missing;
    QStringList notMeasured;
    for (int f = 0; f < fileCount; ++f) {
        IO::File* file = dataFiles_[f];
        // The first data set matches itself, so only the second can lack a channel, and lacking
        // then names it.
        QList<int> bands = bandsOf(file, channels);
        for (int i = 0; i < bands.size(); ++i) {
            if (bands[i] < 0) {
                lacking = file;
                missing.append(channelCode(channels[i]));
            }
        }
        QList<UI::CurveSet> copies;
        Unmeasured unmeasured;
        const QList<UI::CurveSet>& measured
            = measure(indexes, presentBands(bands), types, file, 0, copies, unmeasured);
        // A channel a set could not be measured in here would show a
        // placeholder, or a figure of an earlier computation, as if it were
        // this one's (and make a difference of it): its cells stay empty and
        // it is named.
        const QString line = unmeasuredLine(file, channels, bands, unmeasured,
                                            tr("Channels not measured in %1: %2. Their cells are left empty."));
        if (!line.isEmpty())
            notMeasured.append(line);
        // copies lives only for this iteration, so the block's cells are built here from measured.
        // With w = 4, data set 0 starts at column 1 and data set 1 at column 5.
        showStatisticsOf(measured, indexes, channels, bands, types, file, f * w, unmeasured);
    }
    if (fileCount == 2)
        fillDifferenceRows(channels, types, 2 * w);
    QStringList lines;
    if (lacking) {
        lines.append(tr("Channels missing in %1: %2. Their cells are left empty.")
                         .arg(QString::fromStdString(lacking->name), missing.join(QStringLiteral(", "))));
    }
    lines.append(notMeasured);
    if (!lines.isEmpty())
        warn(lines.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------------------
// Comparison
// ---------------------------------------------------------------------------

void StatisticsWindow::showComparison(QList<int> curveSetIndexes)
{
    if (curveSetIndexes.size() < 2 || !hasIndex(curveSets_, curveSetIndexes[0])
        || !hasIndex(curveSets_, curveSetIndexes[1]))
        return;
    const int a = curveSetIndexes[0];
    const int b = curveSetIndexes[1];
    computeMissingGeometry(curveSets_, {a, b});
    const UI::CurveSet& setA = curveSets_[a];
    const UI::CurveSet& setB = curveSets_[b];
    StatisticsTable::Distances distances;
    // Only the first curve of each set is compared. With an empty set the distances stay -1 and
    // show as not computed.
    if (!setA.curves.empty() && !setB.curves.empty())
        computeCurveDistances(setA.curves.front(), setB.curves.front(), distances.mean, distances.hausdorff,
                              distances.percentile95);
    const auto fileName = [this](int position) {
        // With one data set both sides get its name; otherwise a takes the first data set's name
        // and b the second's.
        const IO::File* file = dataFiles_.size() == 1 ? dataFiles_[0] : dataFiles_.value(position);
        return file ? QString::fromStdString(file->name) : QString();
    };
    const StatisticsTable::Layout layout =
        StatisticsTable::comparison({fileName(0), &setA}, {fileName(1), &setB}, distances, metresPerPixel());
    ui->tableWidget->setRowCount(layout.rowCount);
    putCells(ui->tableWidget, layout.cells);
    ui->tableWidget->horizontalHeader()->setStretchLastSection(true);
}

bool StatisticsWindow::comparable(const QList<int>& curveSetIndexes)
{
    for (int index : curveSetIndexes) {
        if (!hasIndex(curveSets_, index) || curveSets_[index].curves.empty()) {
            warn(tr("Selected curve set has no curve"));
            return false;
        }
    }
    return true;
}

void StatisticsWindow::on_pushButtonCompare_clicked()
{
    const QList<int> chosen = selectedCurveSets();
    if (chosen.size() != 2) {
        warn(tr("For comparison select only two curves"));
        return;
    }
    if (!comparable(chosen))
        return;
    clearTable(6);
    showComparison(chosen);
}

// ---------------------------------------------------------------------------
// Copy and close
// ---------------------------------------------------------------------------

void StatisticsWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        // The copy shortcut copies the table's first selected range instead of passing the key on
        // to QMainWindow.
        copyFirstSelectedRange(ui->tableWidget);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void StatisticsWindow::closeEvent(QCloseEvent* event)
{
    confirmWindowClose(this, event);
}

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

void StatisticsWindow::on_actionExport_curves_statistics_triggered()
{
    QList<int> indexes;
    QList<int> channels;
    QList<int> types;
    if (!readSelection(indexes, channels, types))
        return;
    // Only the first data set is exported, so channels are its band indexes directly and also
    // serve as the bands in the message below.
    IO::File* file = dataFiles_.value(0);
    if (!file)
        return;
    growStatistics(indexes);
    QList<UI::CurveSet> copies;
    Unmeasured unmeasured;
    const QList<UI::CurveSet>& measured = measure(indexes, channels, types, file, 2, copies, unmeasured);
    const QString path = chooseSaveFileName(this, tr("Save curves statistics"), QString(),
                                            QStringLiteral("CSV file (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    StatisticsExport::CurveStatistics input;
    for (qsizetype s = 0; s < indexes.size(); ++s) {
        // These pointers may point into the local copies; they are used only before this function
        // returns.
        input.sets.push_back(&measured[indexes[s]]);
        const QList<int> failed = unmeasured.value(s);
        input.unmeasured.emplace_back(failed.begin(), failed.end());
    }
    for (int channel : channels) {
        input.channels.push_back(channel);
        // Only the band code is written, so a band without a code gives an empty field, unlike
        // channelCode's name fallback.
        input.bandCodes.push_back(file->bands[static_cast<std::size_t>(channel)].code);
    }
    input.types.assign(types.begin(), types.end());
    if (!IO::writeFileAtomically(QFile::encodeName(path).toStdString(), StatisticsExport::statisticsFileText(input))) {
        warn(tr("Unable to save file."));
        return;
    }
    // The file holds what the table would show: a channel a set could not be
    // measured in has empty fields, and the message says which.
    const QString line = unmeasuredLine(file, channels, channels, unmeasured,
                                        tr("Channels not measured in %1: %2. Their fields are left empty."));
    if (line.isEmpty())
        showMessageBox(tr("Export done"), 0);
    else
        showMessageBox(tr("Export done") + QLatin1Char('\n') + line, 2);
}

void StatisticsWindow::on_actionExport_large_file_of_statistics_triggered()
{
    QList<int> indexes;
    QList<int> channels;
    QList<int> types;
    if (!readSelection(indexes, channels, types))
        return;
    const std::optional<int> radius =
        chooseInteger(this, tr("Chebyshev Radius"),
                      tr("Set Chebyshev Radius for squares in a large file of statistics:"), 3, 1, 5, 1);
    // The dialog's bounds are checked again, so a radius outside 1..5 never reaches the export.
    if (!radius || *radius < 1 || *radius > 5)
        return;
    const int side = 2 * *radius + 1;
    qDebug() << "square area: " << side << "x" << side;
    IO::File* file = dataFiles_.value(0);
    if (!file)
        return;
    LargeExportResult result = LargeExportResult::Failed;
    // The six files are written in the current directory.
    runWithProgressDialog<LargeExportResult, IO::File*, int, std::vector<int>, int, std::string>(
        tr("Exporting large file of statistics..."), result,
        [](IO::File* data, int bandLevel, std::vector<int> bands, int r, std::string folder) {
            return exportLargeStatistics(data, bandLevel, std::move(bands), r, std::move(folder), kLargeThreads);
        },
        file, level, std::vector<int>(channels.begin(), channels.end()), *radius,
        QFile::encodeName(QDir::currentPath()).toStdString());
    switch (result) {
    case LargeExportResult::Written:
        break;
    case LargeExportResult::ReadFailed:
        warn(tr("Unable to read data from file."));
        break;
    case LargeExportResult::OutOfMemory:
        warn(tr("Not enough memory for the large file of statistics."));
        break;
    case LargeExportResult::Failed:
        warn(tr("Unable to save file."));
        break;
    }
}

StatisticsWindow::LargeExportResult StatisticsWindow::exportLargeStatistics(IO::File* file, int level,
                                                                            std::vector<int> channels, int radius,
                                                                            std::string folder, int threads)
{
    // A radius of kLargeBorder or more would let the square of an inner-area pixel leave the grid.
    if (!file || radius < 1 || radius >= StatisticsExport::kLargeBorder)
        return LargeExportResult::Failed;
    try {
        const int width = file->width;
        const int height = file->height;
        std::vector<std::vector<double>> data;
        // Each chosen channel is read whole; each must hold width * height values for
        // appendLargeLine's row indexing.
        if (!file->readChannels(level, channels, width, height, 0, 0, data) || data.size() != channels.size())
            return LargeExportResult::ReadFailed;
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        for (const std::vector<double>& channel : data) {
            if (channel.size() < count)
                return LargeExportResult::ReadFailed;
        }
        const int border = 2 * StatisticsExport::kLargeBorder;
        qDebug() << "file area: " << width << "x" << height << "RM area: " << width - border << "x"
                 << height - border;
        // On every return before commit, including the bad_alloc path, the destructor of files
        // removes the temporaries.
        StatisticsExport::LargeFiles files(folder);
        if (!files.isOpen())
            return LargeExportResult::Failed;
        std::vector<int> descriptors;
        for (int k = 0; k < StatisticsExport::kLargeFileCount; ++k)
            descriptors.push_back(files.descriptor(k));
        const StatisticsExport::LargeGrid grid{&data, width, height, radius};
        bool outOfMemory = false;
        if (!writeLargeStatisticsRows(grid, descriptors, threads, outOfMemory))
            return outOfMemory ? LargeExportResult::OutOfMemory : LargeExportResult::Failed;
        qDebug() << "Koniec";
        return files.commit() ? LargeExportResult::Written : LargeExportResult::Failed;
    } catch (const std::bad_alloc&) {
        return LargeExportResult::OutOfMemory;
    }
}

bool StatisticsWindow::writeLargeStatisticsRows(const StatisticsExport::LargeGrid& grid,
                                                const std::vector<int>& descriptors, int threads, bool& outOfMemory)
{
    const int border = StatisticsExport::kLargeBorder;
    // Only the inner area is written. A 100 x 80 grid with border 6 gives columns 6..93 and rows
    // 6..73, which is 88 x 68 lines.
    const int rows = std::max(0, grid.height - 2 * border);
    const int columns = std::max(0, grid.width - 2 * border);
    // At most one thread per file; with fewer threads the remaining files stay empty.
    const int team = std::clamp(threads, 1, static_cast<int>(descriptors.size()));
    std::atomic<bool> failed{false};
    std::atomic<bool> exhausted{false};
#pragma omp parallel num_threads(team)
    {
        // Thread k writes file k only: no stream is shared.
        const int k = omp_get_thread_num();
        const int descriptor = descriptors[static_cast<std::size_t>(k)];
        std::string buffer;
        StatisticsExport::LineScratch scratch;
#pragma omp for schedule(static)
        for (int row = 0; row < rows; ++row) {
            // A worksharing loop cannot break, so after a failure the remaining rows are skipped
            // one by one.
            if (failed.load(std::memory_order_relaxed))
                continue;
            try {
                const int y = row + border;
                for (int column = 0; column < columns; ++column)
                    StatisticsExport::appendLargeLine(buffer, grid, column + border, y, scratch);
                // The buffer is flushed only after a whole row, so it can exceed kFlushBytes by up
                // to one row of lines.
                if (buffer.size() >= kFlushBytes) {
                    if (!IO::writeAll(descriptor, buffer))
                        failed = true;
                    buffer.clear();
                }
            } catch (const std::bad_alloc&) {
                exhausted = true;
                failed = true;
            }
            std::printf("i=%d, hotove z vlakna threadID=%d\n", row, k);
        }
        // The last partial buffer is written unless a failure has already stopped the export.
        if (!failed && !buffer.empty() && !IO::writeAll(descriptor, buffer))
            failed = true;
    }
    std::fflush(stdout);
    outOfMemory = exhausted;
    return !failed;
}
