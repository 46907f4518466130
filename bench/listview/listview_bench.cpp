// Emptying and refilling a three-column report list view with 10,000 Japanese
// rows under SetRedraw(FALSE), then repainting it, as a filter key does;
// against Qt's QTreeWidget filled alike. Target: within 2x of the reference.
// Each half says what its list then holds: the rows and their texts.
#include <benchmark/benchmark.h>

#include <afxwin.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/display.h"
#include "win32/backend.h"
#include "bench/common/bench_pairs.h"

namespace {

const int kRows = 10000, kWidth = 600, kHeight = 400;

void Init() {
    static bool done = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QT_FONT_DPI", "96", 1);
        qtplatform::Init();
        return true;
    }();
    (void)done;
}

const std::vector<std::vector<std::u16string>>& Rows() {
    static std::vector<std::vector<std::u16string>> rows = [] {
        std::vector<std::vector<std::u16string>> r;
        const char16_t* names[] = {u"社員マスタ", u"部署一覧", u"受注明細", u"顧客台帳", u"商品区分"};
        for (int i = 0; i < kRows; ++i) {
            std::u16string n = names[i % 5];
            std::string digits = std::to_string(i);
            n += std::u16string(digits.begin(), digits.end());
            r.push_back({u"SCOTT", n, i % 3 ? u"TABLE" : u"VIEW"});
        }
        return r;
    }();
    return rows;
}

// What a filled list holds: its rows, and the digest of their texts (each
// row's columns in order).
std::string Texts(long rows, const std::vector<std::u16string>& texts) {
    BenchDigest digest;
    for (const std::u16string& t : texts) {
        digest.Add(t);
        digest.Add(u"\t");
    }
    return std::to_string(rows) + " rows, texts " + digest.Text();
}

void ListViewRefill(benchmark::State& state) {
    Init();
    HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                  nullptr, nullptr, nullptr);
    CListCtrl list;
    list.Attach(CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | WS_VSCROLL, 0, 0,
                                kWidth, kHeight, parent, nullptr, nullptr, nullptr));
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    list.InsertColumn(0, u"オーナー", LVCFMT_LEFT, 100);
    list.InsertColumn(1, u"テーブル名", LVCFMT_LEFT, 300);
    list.InsertColumn(2, u"種類", LVCFMT_LEFT, 100);
    const auto& rows = Rows();
    for (auto _ : state) {
        list.SetRedraw(FALSE);
        list.DeleteAllItems();
        for (int i = 0; i < kRows; ++i) {
            list.InsertItem(i, rows[size_t(i)][0].c_str());
            list.SetItemText(i, 1, rows[size_t(i)][1].c_str());
            list.SetItemText(i, 2, rows[size_t(i)][2].c_str());
        }
        list.SetRedraw(TRUE);
        list.UpdateWindow();
        win32bk::PumpPending();
    }
    state.counters["rows"] = list.GetItemCount();
    std::vector<std::u16string> texts;
    for (int i = 0; i < list.GetItemCount(); ++i)
        for (int c = 0; c < 3; ++c) {
            CString t = list.GetItemText(i, c);
            texts.emplace_back(t.GetString());
        }
    // a wrong result: one text other than the one given
    if (BenchWrong("listview") && !texts.empty()) texts[texts.size() / 2] += u"x";
    BenchResult(Texts(list.GetItemCount(), texts));
    list.Detach();
    DestroyWindow(parent);
}
BENCHMARK(ListViewRefill)->Unit(benchmark::kMillisecond);

void QTreeWidgetReference(benchmark::State& state) {
    Init();
    long n = 0;
    std::vector<std::u16string> texts;
    for (auto _ : state) n = qtplatform::FillTreeReference(Rows(), 3, kWidth, kHeight, 1);
    state.counters["rows"] = double(n);
    qtplatform::FillTreeReference(Rows(), 3, kWidth, kHeight, 1, &texts);
    BenchResult(Texts(n, texts));
}
BENCHMARK(QTreeWidgetReference)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchPairsMain(argc, argv,
                          {{"list view refill of 10,000 rows, against QTreeWidget", "ListViewRefill",
                            "QTreeWidgetReference", 2}});
}
