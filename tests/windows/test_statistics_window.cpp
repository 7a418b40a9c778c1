// The statistics window on in-memory ramps: lists and selection order, the
// computation and its table, where measured values are kept, the difference
// rows, the Hausdorff comparison, area monitoring, copy and close.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QHeaderView>
#include <QPushButton>
#include <QPointer>

#include "statistics_fixture.h"
#include "windows/StatisticsCells.h"

namespace {

using namespace StatisticsTest;

// One square of side 10 at (10, 10): pixels 10..19 in both directions.
const RampStatistics kSquare = rampStatistics(10, 10, 10, 1.0);

// Before any computation every list is fully selected, the table has no rows and
// firstDifferenceRow is -1; the lambda checks each row's selection while it collects the texts, so
// an unselected row fails inside the list it belongs to.
TEST_F(StatisticsWindowTest, ListsStartFullySelected)
{
    sets = {squareSet("a", {{10, 10, 10}}), squareSet("b", {{20, 20, 5}})};
    open({&ground1});
    const auto texts = [](const QListWidget* list) {
        QStringList out;
        for (int row = 0; row < list->count(); ++row) {
            EXPECT_TRUE(list->item(row)->isSelected());
            out.append(list->item(row)->text());
        }
        return out;
    };
    EXPECT_EQ(texts(window->ui->listWidgetStatisticsTypes), QStringList({"Mean", "Std", "Min", "Max"}));
    EXPECT_EQ(texts(window->ui->listWidgetStatisticsCurves), QStringList({"a", "b"}));
    EXPECT_EQ(texts(window->ui->listWidgetStatisticsChannels), QStringList({"Band 0", "Band 1", "Band 2"}));
    // statisticsKeys holds the lowercase keys of the four types in the same order as the visible
    // list texts.
    EXPECT_EQ(window->statisticsKeys, QStringList({"mean", "std", "min", "max"}));
    EXPECT_EQ(window->firstDifferenceRow, -1);
    EXPECT_EQ(table()->rowCount(), 0);
    // While the table is still empty, the RHL parameter and the timestep label are hidden and both
    // Save as actions are disabled.
    EXPECT_FALSE(window->ui->doubleSpinBoxRHLparam->isVisible());
    EXPECT_FALSE(window->ui->label_2->isVisible());
    EXPECT_FALSE(window->ui->actionSave_as->isEnabled());
    EXPECT_FALSE(window->ui->actionSave_as_2->isEnabled());
}

TEST_F(StatisticsWindowTest, ComputeShowsTheSquaresStatisticsAndKeepsThemInTheHeldSets)
{
    // One set with one side-10 square, measured on the three-band first data set.
    sets = {squareSet("square", {{10, 10, 10}})};
    open({&ground1});
    click(window->ui->pushButtonStatisticsCompute);

    // One channel column followed by one column per selected statistic: 1 + 4 = 5.
    ASSERT_EQ(table()->columnCount(), 1 + 4);
    // The header part takes three rows per curve plus three, so one curve gives h = 6; row 6 holds
    // the column titles and rows 7 to 9 the bands, which makes 3 + 3 + 4 = 10 rows.
    const int h = 3 * 1 + 3;
    EXPECT_EQ(window->firstDifferenceRow, h);
    EXPECT_EQ(table()->rowCount(), 3 + 3 + 4);
    EXPECT_EQ(cell(table(), 0, 1), "File name:");
    EXPECT_EQ(cell(table(), 0, 2), "first-data-set");
    EXPECT_EQ(cell(table(), 1, 2), "square");
    EXPECT_EQ(cell(table(), 2, 1), "Area[m^2] of square_0");
    // The curve's area is 100 (checked at the end) and shows as 10000.000 here; 0.785 equals
    // 4π·10000 / 400², built from the two figures above it.
    EXPECT_EQ(cell(table(), 2, 2), "10000.000");
    EXPECT_EQ(cell(table(), 3, 2), "400.000");
    EXPECT_EQ(cell(table(), 4, 2), "0.785");
    EXPECT_EQ(cell(table(), h, 0), "Channel");
    EXPECT_EQ(cell(table(), h + 3, 0), "Band 2");
    EXPECT_EQ(cell(table(), h, 1), "Mean");
    EXPECT_EQ(cell(table(), h, 4), "Max");
    // Band k of the ramp is (k + 1) times band 0, so every figure of the square scales by f; the
    // standard deviation gets a relative tolerance of 1e-9 while the others must match exactly.
    for (int band = 0; band < 3; ++band) {
        SCOPED_TRACE(band);
        const double f = band + 1.0;
        EXPECT_EQ(cell(table(), h + 1 + band, 1).toDouble(), f * kSquare.mean);
        EXPECT_NEAR(cell(table(), h + 1 + band, 2).toDouble(), f * kSquare.std, 1e-9 * f * kSquare.std);
        EXPECT_EQ(cell(table(), h + 1 + band, 3).toDouble(), f * kSquare.min);
        EXPECT_EQ(cell(table(), h + 1 + band, 4).toDouble(), f * kSquare.max);
    }

    // The values live on in the list the window was given.
    window.reset();
    // After the window is destroyed the list it was given still holds one figure per band, so
    // Compute writes into the caller's sets.
    EXPECT_EQ(sets[0].mean, std::vector<double>({kSquare.mean, 2 * kSquare.mean, 3 * kSquare.mean}));
    EXPECT_EQ(sets[0].max[2], 3 * kSquare.max);
    EXPECT_EQ(sets[0].curves[0].area, 100.0);
}

TEST_F(StatisticsWindowTest, TwoDataSetsKeepOnlyTheOwnersValuesAndAddDifferenceRows)
{
    // A data set that is neither of the two opened ones; as owner it lets no figure be written
    // back.
    RampFile elsewhere{kSize, kSize, 1, "third-data-set", 3, 3.0};
    struct Case {
        const char* name;
        IO::File* owner;
        double keptMean;  // band 0 in the held set afterwards
    };
    // Each case names the data set passed to setCurveSetOwner and the band-0 mean the held set
    // must carry afterwards; -1.0 is the placeholder squareSet leaves, so nothing was stored.
    const std::vector<Case> cases{
        {"the first data set owns the sets", &ground1, kSquare.mean},
        {"the second data set owns the sets", &ground1Doubled, 2 * kSquare.mean},
        {"the sets belong to a third data set", &elsewhere, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sets = {squareSet("square", {{10, 10, 10}})};
        open({&ground1, &ground1Doubled});
        window->setCurveSetOwner(c.owner);
        // Mean alone: blocks of width 2.
        click(window->ui->pushButtonStatisticsUnselectAllStats);
        clickRow(window->ui->listWidgetStatisticsTypes, 0);
        click(window->ui->pushButtonStatisticsCompute);

        // Three blocks of two columns after the channel column, for the first data set, the second
        // and their difference: 1 + 3 × 2 = 7.
        ASSERT_EQ(table()->columnCount(), 7);
        const int h = 6;
        EXPECT_EQ(cell(table(), 0, 2), "first-data-set");
        EXPECT_EQ(cell(table(), 0, 4), "doubled-data-set");
        EXPECT_EQ(cell(table(), h, 1), "Mean");
        EXPECT_EQ(cell(table(), h, 3), "Mean");
        EXPECT_EQ(cell(table(), h, 5), "Mean - Diff");
        EXPECT_EQ(cell(table(), h + 1, 1), StatisticsTable::valueText(kSquare.mean));
        EXPECT_EQ(cell(table(), h + 1, 3), StatisticsTable::valueText(2 * kSquare.mean));
        // A difference is first minus second: m − 2m = −m for band 0 and 3m − 6m = −3m for band 2,
        // since the doubled data set doubles every value.
        EXPECT_EQ(cell(table(), h + 1, 5), StatisticsTable::valueText(-kSquare.mean));
        EXPECT_EQ(cell(table(), h + 3, 5), StatisticsTable::valueText(-3 * kSquare.mean));
        window.reset();
        // Only the owner's figures reach the held set: the first gives m, the second 2m, and a
        // third data set leaves the -1.
        EXPECT_EQ(sets[0].mean[0], c.keptMean);
    }
}

// A second ramp with the same sizes as the first data set, so every difference cell is the text
// "0".
TEST_F(StatisticsWindowTest, EqualDataSetsGiveZeroDifferences)
{
    RampFile twin{kSize, kSize, 1, "twin"};
    sets = {squareSet("square", {{10, 10, 10}})};
    open({&ground1, &twin});
    click(window->ui->pushButtonStatisticsCompute);
    const int w = 4;
    // With all four types w = 4: channel column, two data-set blocks and a difference block make 3
    // × 4 + 1 = 13; the difference block starts at column 2w + 1 = 9, so 2w + 4 = 12 is its Max
    // title.
    ASSERT_EQ(table()->columnCount(), 3 * w + 1);
    EXPECT_EQ(cell(table(), 6, 2 * w + 4), "Max- Diff");
    for (int band = 0; band < 3; ++band) {
        for (int type = 0; type < 4; ++type)
            EXPECT_EQ(cell(table(), 7 + band, 2 * w + 1 + type), "0") << band << " " << type;
    }
}

// Curve sets and statistic types follow the order in which their rows were clicked, while channels
// are listed in ascending band order whatever the click order.
TEST_F(StatisticsWindowTest, SelectionOrderDecidesSetsAndTypesAndChannelsAscend)
{
    sets = {squareSet("a", {{10, 10, 10}}), squareSet("b", {{20, 20, 4}})};
    open({&ground1});
    click(window->ui->pushButtonStatisticsUnselectAllCurves);
    click(window->ui->pushButtonStatisticsUnselectAllStats);
    click(window->ui->pushButtonStatisticsUnselectAllChannels);
    clickRow(window->ui->listWidgetStatisticsCurves, 1);
    clickRow(window->ui->listWidgetStatisticsCurves, 0);
    clickRow(window->ui->listWidgetStatisticsTypes, 1);
    clickRow(window->ui->listWidgetStatisticsTypes, 0);
    clickRow(window->ui->listWidgetStatisticsChannels, 2);
    clickRow(window->ui->listWidgetStatisticsChannels, 0);
    // Clicking b before a gives the order {1, 0}.
    EXPECT_EQ(window->selectedCurveSets(), QList<int>({1, 0}));
    click(window->ui->pushButtonStatisticsCompute);

    // Two sets times two types plus the channel column is 5; b takes columns 1 and 2, a columns 3
    // and 4, each as Std then Mean.
    ASSERT_EQ(table()->columnCount(), 2 * 2 + 1);
    const int h = 6;
    EXPECT_EQ(cell(table(), 1, 2), "b");
    EXPECT_EQ(cell(table(), 1, 4), "a");
    EXPECT_EQ(cell(table(), h, 1), "Std");
    EXPECT_EQ(cell(table(), h, 2), "Mean");
    EXPECT_EQ(cell(table(), h + 1, 0), "Band 0");
    EXPECT_EQ(cell(table(), h + 2, 0), "Band 2");
    // Column 4 is a's Mean: band 0 gives m and band 2, three times band 0, gives 3m.
    EXPECT_EQ(cell(table(), h + 1, 4), StatisticsTable::valueText(kSquare.mean));
    EXPECT_EQ(cell(table(), h + 2, 4), StatisticsTable::valueText(3 * kSquare.mean));

    // A toggle off takes a row out of the order; Select All appends the rest
    // in list order.
    clickRow(window->ui->listWidgetStatisticsCurves, 1);
    EXPECT_EQ(window->selectedCurveSets(), QList<int>({0}));
    click(window->ui->pushButtonStatisticsSelectAllCuves);
    EXPECT_EQ(window->selectedCurveSets(), QList<int>({0, 1}));
}

// Each missing choice raises exactly one warning with icon 2, and neither the table nor the held
// means change.
TEST_F(StatisticsWindowTest, MissingChoicesWarnInOrderAndLeaveTheTable)
{
    sets = {squareSet("a", {{10, 10, 10}}), squareSet("b", {{20, 20, 4}})};
    struct Case {
        const char* name;
        bool twoDataSets;
        std::vector<const char*> unselect;  // buttons pressed before Compute
        QString warning;
    };
    // When all three choices are missing the channel warning comes first, so channels are checked
    // before sets and types; with two data sets and both sets still selected, the difference asks
    // for a single set.
    const std::vector<Case> cases{
        {"no channel", false, {"pushButtonStatisticsUnselectAllChannels"}, "Select at least one channel"},
        {"no curve set", false, {"pushButtonStatisticsUnselectAllCurves"}, "Select at least one curve"},
        {"no statistic", false, {"pushButtonStatisticsUnselectAllStats"}, "Select at least one statistics type"},
        {"channels are asked first",
         false,
         {"pushButtonStatisticsUnselectAllStats", "pushButtonStatisticsUnselectAllCurves",
          "pushButtonStatisticsUnselectAllChannels"},
         "Select at least one channel"},
        {"differences of two sets", true, {}, "For difference select only one curve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a fresh window, so the selection left by the previous case's buttons
        // does not carry over.
        open(c.twoDataSets ? QList<IO::File*>{&ground1, &ground1Doubled} : QList<IO::File*>{&ground1});
        // A first result that must stay.
        if (!c.twoDataSets)
            click(window->ui->pushButtonStatisticsCompute);
        const QStringList before = tableTexts(table());
        const std::vector<double> means = sets[0].mean;
        dialogs.requests.clear();
        for (const char* button : c.unselect)
            click(window->findChild<QPushButton*>(button));
        click(window->ui->pushButtonStatisticsCompute);
        // ASSERT ends the case at once if more than one dialog appeared, so the text checks read
        // only a single request.
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, c.warning);
        EXPECT_EQ(dialogs.requests[0].icon, 2);
        EXPECT_EQ(tableTexts(table()), before);
        EXPECT_EQ(sets[0].mean, means);
    }
}

TEST_F(StatisticsWindowTest, UnmeasurableSetsShowNoFigureAndShortListsGrow)
{
    // Its lists are empty or hold one value, shorter than the three channels.
    UI::CurveSet unsized = squareSet("unsized", {{10, 10, 10}});
    unsized.mean.clear();
    unsized.std.clear();
    unsized.min = {5.0};
    unsized.max.clear();
    // Its window reaches past the grid: nothing is measured.
    UI::CurveSet outside = squareSet("outside", {{40, 40, 10}});
    outside.min.clear();
    outside.min = {7.0};
    sets = {outside, unsized};
    // Every band of the first data set is a channel, also where the second
    // has fewer bands.
    RampFile twoBands{kSize, kSize, 1, "two-bands", 2};
    // The channel count follows the first data set: three, although twoBands has two.
    open({&ground1, &twoBands});
    EXPECT_EQ(window->ui->listWidgetStatisticsChannels->count(), 3);
    window.reset();

    // The first data set alone, with outside first and unsized second in the curve list.
    open({&ground1});
    dialogs.requests.clear();
    click(window->ui->pushButtonStatisticsCompute);
    // Two sets × four types + 1 = 9 columns; outside fills columns 1 to 4 and unsized columns 5 to
    // 8.
    ASSERT_EQ(table()->columnCount(), 2 * 4 + 1);
    const int h = 6;
    // Neither the placeholder -1 nor the 7 the set held is a figure of this
    // computation.
    for (int row = h + 1; row <= h + 3; ++row) {
        for (int column = 1; column <= 4; ++column)
            EXPECT_EQ(cell(table(), row, column).toStdString(), "<none>") << row << " " << column;
    }
    // A single message lists, comma-separated, every channel left unmeasured in the named data
    // set.
    EXPECT_EQ(dialogs.messageTexts(),
              QStringList{"Channels not measured in first-data-set: B02, B03, B04. Their cells are left empty."});
    // unsized lies inside the grid, so its band-0 mean is measured even though its lists started
    // short.
    EXPECT_EQ(cell(table(), h + 1, 5), StatisticsTable::valueText(kSquare.mean));
    for (const UI::CurveSet& set : sets) {
        for (int type = 0; type < 4; ++type)
            EXPECT_EQ(set.statistic(type).size(), 3u) << set.name << " " << type;
    }
    // outside keeps the 7 it held in band 0 and gains -1 placeholders for bands 1 and 2: the list
    // grows, but nothing is measured into it.
    EXPECT_EQ(sets[0].min, std::vector<double>({7.0, -1.0, -1.0}));
}

// The Hausdorff comparison takes the first curve of each selected set, in the order the sets were
// clicked.
TEST_F(StatisticsWindowTest, CompareMeasuresTheFirstCurvesInSelectionOrder)
{
    // b's first curve is a's first curve; a has a second curve.
    sets = {squareSet("a", {{10, 10, 10}, {30, 30, 5}}), squareSet("b", {{10, 10, 10}})};
    open({&ground1});
    click(window->ui->pushButtonStatisticsUnselectAllCurves);
    clickRow(window->ui->listWidgetStatisticsCurves, 1);
    clickRow(window->ui->listWidgetStatisticsCurves, 0);
    click(window->ui->pushButtonCompare);

    // b, clicked first, takes columns 0 and 1 and a columns 2 and 3 of the header part.
    ASSERT_EQ(table()->columnCount(), 6);
    // Three rows per curve of a, the set with the most curves, plus three gives h = 9; the title
    // row and three band rows follow for 13 rows in all.
    const int h = 3 * 2 + 3;
    ASSERT_EQ(table()->rowCount(), 3 * 2 + 7);
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_EQ(cell(table(), 0, 1), "first-data-set");
    EXPECT_EQ(cell(table(), 0, 3), "first-data-set");
    EXPECT_EQ(cell(table(), 1, 1), "b");
    EXPECT_EQ(cell(table(), 1, 3), "a");
    EXPECT_EQ(cell(table(), 5, 2), "Area[m^2] of a_1");
    EXPECT_EQ(cell(table(), 5, 3), "2500.000");
    EXPECT_EQ(cell(table(), 5, 0), "<none>");
    // Both first curves are the same square, so the distance is 0.000 in every band row.
    EXPECT_EQ(cell(table(), h, 1), "b and a ");
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(cell(table(), h + k, 1), "0.000");
    EXPECT_TRUE(table()->horizontalHeader()->stretchLastSection());
}

// Comparison needs exactly two selected sets that each hold a curve; otherwise one warning appears
// and the table of the earlier Compute stays.
TEST_F(StatisticsWindowTest, CompareNeedsTwoSetsThatHoldCurves)
{
    // A default CurveSet that only gets a name holds no curve.
    UI::CurveSet empty;
    empty.setName("empty");
    sets = {squareSet("a", {{10, 10, 10}}), empty, squareSet("c", {{12, 12, 6}})};
    struct Case {
        const char* name;
        std::vector<int> rows;
        QString warning;
    };
    const std::vector<Case> cases{
        {"one set", {0}, "For comparison select only two curves"},
        {"three sets", {0, 1, 2}, "For comparison select only two curves"},
        {"a set without curve", {0, 1}, "Selected curve set has no curve"},
    };
    open({&ground1});
    click(window->ui->pushButtonStatisticsCompute);
    const QStringList before = tableTexts(table());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(window->ui->pushButtonStatisticsUnselectAllCurves);
        for (int row : c.rows)
            clickRow(window->ui->listWidgetStatisticsCurves, row);
        dialogs.requests.clear();
        click(window->ui->pushButtonCompare);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, c.warning);
        EXPECT_EQ(tableTexts(table()), before);
    }
}

// Opened this way the window takes the sets over, disables its controls, leaves its lists empty
// and shows the comparison of the two drawn squares straight away.
TEST_F(StatisticsWindowTest, AreaMonitoringOwnsItsSetsAndOpensOnTheComparison)
{
    sets = {squareSet("drawn-first", {{10, 10, 10}}), squareSet("drawn-second", {{11, 10, 10}})};
    // With true as the second argument, sets is moved into the window and left empty.
    open({&ground1, &ground1Doubled}, true);
    // The window took the list over.
    EXPECT_TRUE(sets.isEmpty());
    ASSERT_EQ(window->curveSets().size(), 2);
    EXPECT_FALSE(window->ui->groupBoxControls->isEnabled());
    EXPECT_EQ(window->ui->listWidgetStatisticsCurves->count(), 0);
    EXPECT_EQ(window->ui->listWidgetStatisticsChannels->count(), 0);
    ASSERT_EQ(table()->columnCount(), 6);
    EXPECT_EQ(cell(table(), 0, 1), "first-data-set");
    EXPECT_EQ(cell(table(), 0, 3), "doubled-data-set");
    EXPECT_EQ(cell(table(), 1, 3), "drawn-second");
    // The squares lie one pixel apart: half of the corners are 1 px from
    // the other square, the rest on it.
    EXPECT_EQ(cell(table(), 7, 1), "5.000");
    EXPECT_EQ(cell(table(), 8, 1), "10.000");
    EXPECT_EQ(cell(table(), 9, 1), "10.000");

    // Both exports stop at the first missing choice.
    dialogs.integerAnswer = 3;
    // An integer and a file answer are ready, yet neither is requested: both exports raise the
    // channel warning before any dialog.
    dialogs.fileAnswers = {{"never.csv"}};
    window->ui->actionExport_curves_statistics->trigger();
    window->ui->actionExport_large_file_of_statistics->trigger();
    EXPECT_EQ(dialogs.messageTexts(), QStringList({"Select at least one channel", "Select at least one channel"}));
    EXPECT_TRUE(dialogs.fileRequests.isEmpty());
    EXPECT_TRUE(dialogs.integerRequests.isEmpty());
}

// Ctrl+C copies only the first selected range, cells separated by tabs and each row ended by a
// newline; with nothing selected the clipboard keeps its text.
TEST_F(StatisticsWindowTest, CopyPutsTheFirstSelectedRangeOnTheClipboard)
{
    sets = {squareSet("square", {{10, 10, 10}})};
    open({&ground1});
    click(window->ui->pushButtonStatisticsCompute);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("untouched");
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "untouched");

    // Rows 0 to 1 by columns 1 to 2 form the first range; the second range on the title row is not
    // copied.
    table()->setRangeSelected(QTableWidgetSelectionRange(0, 1, 1, 2), true);
    table()->setRangeSelected(QTableWidgetSelectionRange(6, 1, 6, 4), true);
    QTest::keyClick(table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "File name:\tfirst-data-set\nCurveSet name:\tsquare\n");

    // Also when the window itself has the key.
    clipboard->setText("untouched");
    // The shortcut works when the key goes to the window, not only to the table.
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "File name:\tfirst-data-set\nCurveSet name:\tsquare\n");
}

// Close asks one question and closes only when the answer is Yes.
TEST_F(StatisticsWindowTest, ClosingAsksAndClosesOnYesOnly)
{
    sets = {squareSet("square", {{10, 10, 10}})};
    struct Case {
        QMessageBox::StandardButton answer;
        bool closed;
    };
    // No first, then Yes; each case opens a fresh window, so the closed one is never reused.
    for (const Case& c : {Case{QMessageBox::No, false}, Case{QMessageBox::Yes, true}}) {
        SCOPED_TRACE(c.closed);
        open({&ground1});
        dialogs.answer = c.answer;
        dialogs.requests.clear();
        window->ui->actionClose->trigger();
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].kind, MessageBoxRequest::Kind::Question);
        EXPECT_EQ(dialogs.requests[0].title, "Close Confirmation");
        EXPECT_EQ(dialogs.requests[0].text, "Are you sure you want to close the window?");
        EXPECT_EQ(window->isVisible(), !c.closed);
    }
}

} // namespace

namespace {

using namespace StatisticsTest;

// Lists a menu's action texts, with "|" standing for each separator.
QStringList actionTexts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions())
        out.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    return out;
}

// Checks the titles, the menus and, for every control, its grid cell, its text and its list
// selection mode as the form lays them out.
TEST_F(StatisticsWindowTest, FormAsDesigned)
{
    open({&ground1});
    Ui::StatisticsWindow* form = window->ui.get();
    EXPECT_EQ(window->windowTitle(), "Statistics");
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(form->menuFile->title(), "Statistics");
    EXPECT_EQ(actionTexts(form->menuFile), QStringList({"Save as", "|", "Close"}));
    EXPECT_EQ(form->menuNatNet->title(), "NatNet");
    EXPECT_EQ(actionTexts(form->menuNatNet),
              QStringList({"Export curves statistics", "Export large file of statistics"}));
    EXPECT_EQ(form->actionSave_as->text(), "Save as");
    EXPECT_TRUE(form->actionSave_as->associatedObjects().isEmpty());  // in no menu
    EXPECT_EQ(form->tableWidget->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(form->groupBoxControls->title(), "Controls");

    struct Placed {
        QWidget* widget;
        int row;
        int column;
        QString text;
    };
    // Returns the text of a button or label and an empty string for any other widget, such as
    // lists, lines and spin boxes.
    const auto textOf = [](QWidget* widget) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return button->text();
        if (auto* label = qobject_cast<QLabel*>(widget))
            return label->text();
        return QString();
    };
    const std::vector<Placed> placed{
        {form->label_4, 0, 0, "Curves"},
        {form->listWidgetStatisticsCurves, 1, 0, ""},
        {form->pushButtonStatisticsSelectAllCuves, 2, 0, "Select All Curves"},
        {form->pushButtonStatisticsUnselectAllCurves, 2, 1, "Unselect All Curves"},
        {form->line_2, 3, 0, ""},
        {form->label_5, 4, 0, "Channels"},
        {form->listWidgetStatisticsChannels, 5, 0, ""},
        {form->pushButtonStatisticsSelectAllChannels, 6, 0, "Select All Channels"},
        {form->pushButtonStatisticsUnselectAllChannels, 6, 1, "Unselect All Channels"},
        {form->line_3, 7, 0, ""},
        {form->label_6, 8, 0, "Statistics"},
        {form->listWidgetStatisticsTypes, 9, 0, ""},
        {form->label, 10, 0, "RHL parameter [%]"},
        {form->doubleSpinBoxRHLparam, 10, 1, ""},
        {form->label_2, 11, 0, "RHL filtering timestep"},
        {form->doubleSpinBoxRHLtimestep, 11, 1, ""},
        {form->pushButtonStatisticsSelectAllStats, 12, 0, "Select All Statistics"},
        {form->pushButtonStatisticsUnselectAllStats, 12, 1, "Unselect All Statistics"},
        {form->pushButtonStatisticsCompute, 14, 0, "Compute Statistics"},
        {form->pushButtonCompare, 15, 0, "Compute Hausdorff distance"},
    };
    auto* grid = qobject_cast<QGridLayout*>(form->groupBoxControls->layout());
    ASSERT_NE(grid, nullptr);
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.widget->objectName().toStdString());
        // -1 matches no expected position, so a value left unwritten fails the check.
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(p.widget), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, p.row);
        EXPECT_EQ(column, p.column);
        EXPECT_EQ(textOf(p.widget), p.text);
    }
    // All three lists allow several rows at once, so a click toggles a row without clearing the
    // others.
    for (QListWidget* list : {form->listWidgetStatisticsCurves, form->listWidgetStatisticsChannels,
                              form->listWidgetStatisticsTypes})
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_TRUE(form->label_4->font().bold());
    EXPECT_EQ(form->label_4->font().pointSize(), 8);
    EXPECT_EQ(form->label_4->alignment(), Qt::AlignCenter);
    // The RHL parameter starts disabled with a range of 1 to 100; the timestep cannot go below 0.
    EXPECT_FALSE(form->doubleSpinBoxRHLparam->isEnabled());
    EXPECT_EQ(form->doubleSpinBoxRHLparam->minimum(), 1.0);
    EXPECT_EQ(form->doubleSpinBoxRHLparam->maximum(), 100.0);
    EXPECT_EQ(form->doubleSpinBoxRHLtimestep->minimum(), 0.0);
}

} // namespace
