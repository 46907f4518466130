// Qt's own tree widget filled like a report list view, for the benchmark.
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTreeWidget>

#include "display/display.h"

namespace qtplatform {

// Fills a QTreeWidget with rows, clearing it each round, and renders it into an offscreen image.
// Returns the last round's item count, or 0 when rounds is not positive. With texts, stores every
// cell of the final tree in row-major order.
long FillTreeReference(const std::vector<std::vector<std::u16string>>& rows, int columns, int width,
                       int height, int rounds, std::vector<std::u16string>* texts) {
    QTreeWidget tree;
    tree.setColumnCount(columns);
    tree.setRootIsDecorated(false);
    tree.setUniformRowHeights(true);
    tree.resize(width, height);
    QImage image(width, height, QImage::Format_ARGB32);
    long count = 0;
    for (int r = 0; r < rounds; ++r) {
        // Updates stay off while items are added; render then paints the whole tree at once.
        tree.setUpdatesEnabled(false);
        tree.clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(qsizetype(rows.size()));
        for (const auto& row : rows) {
            auto* item = new QTreeWidgetItem;
            // Cells beyond columns are dropped, and a short row leaves its remaining columns
            // empty.
            for (int c = 0; c < columns && c < int(row.size()); ++c)
                item->setText(c, QString::fromUtf16(row[size_t(c)].data(), qsizetype(row[size_t(c)].size())));
            items.push_back(item);
        }
        // All items are added in one call instead of one by one.
        tree.addTopLevelItems(items);
        tree.setUpdatesEnabled(true);
        tree.render(&image);
        count = tree.topLevelItemCount();
    }
    if (texts) {
        texts->clear();
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            for (int c = 0; c < columns; ++c) {
                QString t = tree.topLevelItem(i)->text(c);
                texts->emplace_back(reinterpret_cast<const char16_t*>(t.utf16()), size_t(t.size()));
            }
    }
    return count;
}

} // namespace qtplatform
