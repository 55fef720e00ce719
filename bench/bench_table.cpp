// A table of 10,000 rows with automatic heights against one of 10, in the same run: time to the
// first painted frame and to a painted frame scrolled to the bottom. Target: ratio <= 2.
#include "RatioReporter.h"
#include "Targets.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

// A chat-like row: a wrapped text whose height decides the row's.
class TextCell final : public kit::TableViewCell {
public:
    // Registers the identifier "text", the same one cellForRowAtIndexPath dequeues by, so reused
    // cells come back as TextCell.
    TextCell()
        : kit::TableViewCell(QStringLiteral("text"))
    {
        label = new kit::Label(contentView());
        label->setNumberOfLines(0);
    }
    kit::Size sizeThatFits(kit::Size size) const override
    {
        // Measures the label 15 points in from each side with unlimited height, then sets the row
        // to the text plus 10 above and 10 below: at width 375 the label is 345 wide, and 40
        // points of text give a 60-point row.
        const kit::Size text = label->sizeThatFits({size.width - 30, kit::Font::kUnlimited});
        label->setFrame({15, 10, size.width - 30, text.height});
        return {size.width, text.height + 20};
    }
    kit::Label* label = nullptr;
};

class Rows final : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    explicit Rows(int count)
        : count(count)
    {
    }
    int numberOfRowsInSection(kit::TableView*, int) override { return count; }
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override
    {
        // A null result means no cell is free for reuse; the cast holds because only TextCell is
        // made under "text".
        auto* cell = static_cast<TextCell*>(table->dequeueReusableCell(QStringLiteral("text")));
        if (!cell)
            cell = new TextCell;
        // Repeats the sentence 1 + row % 5 times, e.g. row 7 gets 3 copies, so heights cycle
        // through five sizes.
        cell->label->setText(QString(QStringLiteral("A line of the conversation. ")).repeated(1 + path.row % 5));
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(kit::TableView*, kit::IndexPath) override
    {
        // Every row is sized by its cell's sizeThatFits instead of a fixed height, which is what
        // makes 10,000 rows costly.
        return kit::TableView::automaticDimension;
    }
    int count;
};

// The table keeps a pointer to rows as both data source and delegate, so rows must outlive it;
// both benchmarks declare rows before their loop.
std::unique_ptr<kit::TableView> openTable(Rows& rows)
{
    auto table = std::make_unique<kit::TableView>(kit::Rect{0, 0, 375, 700});
    table->setEstimatedRowHeight(60);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    table->reloadData();
    return table;
}

void BM_FirstFrame(benchmark::State& state)
{
    Rows rows(int(state.range(0)));
    for (auto _ : state) {
        auto table = openTable(rows);
        // Each round builds a fresh table, so the time includes its layout; DoNotOptimize keeps
        // the grabbed pixmap from being dropped.
        benchmark::DoNotOptimize(table->grab());
    }
}

void BM_ScrollToBottom(benchmark::State& state)
{
    Rows rows(int(state.range(0)));
    for (auto _ : state) {
        auto table = openTable(rows);
        // Scrolls to the last row, index count - 1, without animation, so the grab paints the
        // final position.
        table->scrollToRowAtIndexPath(kit::IndexPath::forRow(rows.count - 1, 0), kit::TableView::ScrollPosition::Bottom, false);
        benchmark::DoNotOptimize(table->grab());
    }
}

// The arguments name the runs "BM_FirstFrame/10" and "BM_FirstFrame/10000", the names main's ratio
// looks up.
BENCHMARK(BM_FirstFrame)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollToBottom)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RatioReporter::runInApplication(argc, argv, [](const RatioReporter& reporter) {
        Targets targets;
        for (const char* name : {"BM_FirstFrame", "BM_ScrollToBottom"}) {
            const std::string what = std::string(name) + ": 10000 rows / 10 rows";
            // The ratio is 10000-row time over 10-row time; when either run is missing it is
            // marked unmeasured instead of checked against 2.
            if (const auto ratio = reporter.ratio(std::string(name) + "/10000", std::string(name) + "/10"))
                targets.atMost(what, *ratio, 2);
            else
                targets.unmeasured(what);
        }
        // The exit code reflects every target set above.
        return targets.exitCode();
    });
}
