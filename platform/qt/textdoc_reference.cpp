// Qt's plain-text document as the text-buffer benchmark's reference.
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QPlainTextDocumentLayout>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "display/textdoc_reference.h"

namespace {

// Keeps only whether a block ends inside a /* */ comment.
class CommentHighlighter : public QSyntaxHighlighter {
public:
    // The highlighter is attached to the document as it is made, and the document is its QObject
    // parent.
    explicit CommentHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {}

protected:
    void highlightBlock(const QString& text) override {
        bool inComment = previousBlockState() == 1;
        qsizetype i = 0;
        const qsizetype n = text.size();
        while (i < n) {
            if (inComment) {
                qsizetype end = text.indexOf(QStringLiteral("*/"), i);
                if (end < 0) break;
                inComment = false;
                i = end + 2;
            } else {
                qsizetype start = text.indexOf(QStringLiteral("/*"), i);
                if (start < 0) break;
                inComment = true;
                i = start + 2;
            }
        }
        setCurrentBlockState(inComment ? 1 : 0);
    }
};

} // namespace

namespace qtplatform {

struct TextDocReference {
    QTextDocument doc;
    // Owned by doc through its QObject parent, so it is deleted along with the document.
    CommentHighlighter* highlighter = nullptr;
};

TextDocReference* TextDocCreate() {
    auto* r = new TextDocReference;
    // A plain-text layout is used, and undo is on so that typing and replacing can be undone and
    // counted.
    r->doc.setDocumentLayout(new QPlainTextDocumentLayout(&r->doc));
    r->doc.setUndoRedoEnabled(true);
    return r;
}

void TextDocDestroy(TextDocReference* doc) {
    delete doc;
}

void TextDocSetPlainText(TextDocReference* doc, const std::u16string& text) {
    doc->doc.setPlainText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

int TextDocBlockCount(TextDocReference* doc) {
    return doc->doc.blockCount();
}

// Typing starts at the start of the given block. The 60-test comes first, so a step that is a
// multiple of both 60 and 25 (such as 300) inserts a block. Any other 25th step deletes the
// previous character, and every remaining step inserts 'a' + i % 26. For example, i = 1 types 'b',
// i = 25 deletes and i = 26 types 'a'.
void TextDocType(TextDocReference* doc, int block, int count) {
    QTextCursor cursor(doc->doc.findBlockByNumber(block));
    for (int i = 1; i <= count; i++) {
        if (i % 60 == 0)
            cursor.insertBlock();
        else if (i % 25 == 0)
            cursor.deletePreviousChar();
        else
            cursor.insertText(QString(QChar(u'a' + i % 26)));
    }
}

// The count is of undo steps as the document grouped them, not of edits made.
int TextDocUndoAll(TextDocReference* doc) {
    int n = 0;
    while (doc->doc.isUndoAvailable()) {
        doc->doc.undo();
        n++;
    }
    return n;
}

int TextDocRedoAll(TextDocReference* doc) {
    int n = 0;
    while (doc->doc.isRedoAvailable()) {
        doc->doc.redo();
        n++;
    }
    return n;
}

void TextDocAttachHighlighter(TextDocReference* doc) {
    // Undo is turned off, so edits made from here on keep no history.
    doc->doc.setUndoRedoEnabled(false);
    doc->highlighter = new CommentHighlighter(&doc->doc);
    // Events are processed so that the block states exist before TextDocCommentBlocks reads them.
    QCoreApplication::processEvents(); // the highlighter's first pass is queued
}

void TextDocTypeCommentStart(TextDocReference* doc) {
    QTextCursor cursor(&doc->doc);
    cursor.insertText(QStringLiteral("/"));
    cursor.insertText(QStringLiteral("*"));
}

void TextDocDeleteCommentStart(TextDocReference* doc) {
    QTextCursor cursor(&doc->doc);
    cursor.deleteChar();
    cursor.deleteChar();
}

int TextDocCommentBlocks(TextDocReference* doc) {
    int n = 0;
    for (QTextBlock b = doc->doc.begin(); b.isValid(); b = b.next()) n += b.userState() == 1;
    return n;
}

// Returns null when the file cannot be opened. The caller owns the result and frees it with
// TextDocDestroy.
TextDocReference* TextDocLoadUtf8(const char* path) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    QByteArray bytes = file.readAll();
    TextDocReference* r = TextDocCreate();
    r->doc.setPlainText(QString::fromUtf8(bytes));
    return r;
}

int TextDocReplaceAll(TextDocReference* doc, const std::u16string& find, const std::u16string& with,
                      bool regex) {
    const QString pattern = QString::fromUtf16(find.data(), static_cast<qsizetype>(find.size()));
    const QString replacement = QString::fromUtf16(with.data(), static_cast<qsizetype>(with.size()));
    QRegularExpression re(pattern);
    QTextCursor edit(&doc->doc);
    // All replacements form one edit block, so a single TextDocUndo reverts the whole replace.
    edit.beginEditBlock();
    QTextCursor at(&doc->doc);
    int count = 0;
    for (;;) {
        QTextCursor found =
            regex ? doc->doc.find(re, at) : doc->doc.find(pattern, at, QTextDocument::FindCaseSensitively);
        if (found.isNull()) break;
        QString text = replacement;
        // "$0" is the only substitution; any other "$" text is inserted literally.
        if (regex) text.replace(QStringLiteral("$0"), found.selectedText());
        found.insertText(text);
        // After insertText the cursor ends at the inserted text, so the search resumes after it
        // and a replacement that contains the pattern is not matched again.
        at = found;
        ++count;
    }
    edit.endEditBlock();
    return count;
}

void TextDocUndo(TextDocReference* doc) {
    doc->doc.undo();
}

void TextDocRedo(TextDocReference* doc) {
    doc->doc.redo();
}

int TextDocFind(TextDocReference* doc, const std::u16string& literal) {
    QTextCursor c = doc->doc.find(QString::fromUtf16(literal.data(), static_cast<qsizetype>(literal.size())),
                                  0, QTextDocument::FindCaseSensitively);
    // The search runs from position 0; the result is the start of the first match, or -1 when
    // there is none.
    return c.isNull() ? -1 : c.selectionStart();
}

int TextDocLength(TextDocReference* doc) {
    // characterCount() counts one separator per block, including the last block's, so subtracting
    // one matches TextDocText's length. For example, "a\nb" counts 4, which gives 3.
    return doc->doc.characterCount() - 1;
}

std::u16string TextDocText(TextDocReference* doc) {
    std::u16string out;
    for (QTextBlock b = doc->doc.begin(); b.isValid(); b = b.next()) {
        // Blocks are joined with '\n', with none before the first block or after the last.
        if (b != doc->doc.begin()) out += u'\n';
        QString t = b.text();
        out.append(reinterpret_cast<const char16_t*>(t.utf16()), size_t(t.size()));
    }
    return out;
}

} // namespace qtplatform
