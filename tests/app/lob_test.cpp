// Large objects of ALL_TYPES through the view's commands: a file of every
// byte value uploaded, committed and downloaded again unchanged, the names
// the download proposes, a NULL that has nothing to download, and the
// update-SQL view.
#include "docview_fixture.h"

#include "oracle/oci_exec.h"
#include "res/dialogs4.h"
#include "tests/base/filefault.h"

namespace {

using apptest::DocViewTest;
using apptest::ExpectQuery;
using apptest::Narrow;
using oratest::Tap;
namespace fs = std::filesystem;

// Reads the whole file in binary mode, so bytes such as CR and LF come back untranslated. If the
// file cannot be opened, the stream reads nothing and the result is an empty string.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test starts with ALL_TYPES loaded and the indexes of its three LOB columns found by name.
// The helpers drive the real commands through the frame and the canned answers of tvtest.
class LobTest : public DocViewTest {
public:
    // Each index stays -1 until LoadAllTypes finds its column by name.
    int blob = -1, bfile = -1, clob = -1;

    void SetUp() override {
        DocViewTest::SetUp();
        // The ASSERTs in LoadAllTypes return only from that helper, but gtest does not run the
        // test body after a fatal failure in SetUp.
        LoadAllTypes();
    }
    void LoadAllTypes() {
        Load(u"ALL_TYPES");
        // The tests rely on 20 rows, with IDs 4 and 5 among them. BoxTexts adds the text of any
        // message boxes to the failure, such as a load error.
        ASSERT_EQ(doc->m_data.GetRowCount(), 20) << BoxTexts();
        // Every column is scanned. If two columns had the same name, the later one would win.
        for (int c = 0; c < doc->m_data.GetColCount(); ++c) {
            const std::u16string name = doc->m_data.GetColName(c);
            if (name == u"C_BLOB") blob = c;
            if (name == u"C_BFILE") bfile = c;
            if (name == u"C_CLOB") clob = c;
        }
        ASSERT_GE(blob, 0);
        ASSERT_GE(bfile, 0);
        ASSERT_GE(clob, 0);
    }
    void Cursor(int col, int row) {
        // The selection is cleared before the cursor moves, then pending messages are pumped so
        // that everything the move posts has run before the next step.
        view->m_grid.ClearSelection(0);
        view->m_grid.SetCursorCell(col, row);
        tvtest::Pump();
    }
    void Command(UINT id) {
        // SendMessage dispatches the command synchronously. The pump that follows runs anything
        // the command posted.
        frame->SendMessage(WM_COMMAND, id);
        tvtest::Pump();
    }
    // The commit with Yes to both questions; the progress dialog is held by
    // the worker's first execution until it has shown; the re-query runs.
    void Commit() {
        // These are statics so that the tap lambda, which captures nothing, can still reach the UI
        // thread's id and the one-shot flag. They are reset on each call, so every commit gates
        // one execution.
        static std::thread::id ui;
        static std::atomic<bool> armed;
        ui = std::this_thread::get_id();
        armed = false;
        // The keyword loader is waited for before the tap is installed, because the tap gates the
        // first OCIStmtExecute made on any thread but this one.
        apptest::WaitForKeywordLoader();
        TAP(OCIStmtExecute) = [](auto...) {
            // exchange(true) returns false only for its first caller, so exactly one worker
            // execution parks at the gate for each commit.
            if (std::this_thread::get_id() != ui && !armed.exchange(true))
                apptest::Control("gate OCIStmtExecute self");
        };
        // Boxes are answered in the order they are queued: this Yes goes to the first question,
        // and the Yes after the progress dialog goes to the second.
        tvtest::AnswerBox(IDYES);
        // The callback is polled. It returns false until the worker is seen parked, then opens the
        // gate once. The mutable done makes later polls return true at once without opening the
        // gate again.
        tvtest::ExpectDialog(u"実行中", [done = false](HWND) mutable {
            if (done) return true;
            if (!Parked()) return false;
            done = true;
            apptest::Control("gate_open");
            return true;
        });
        tvtest::AnswerBox(IDYES);
        // The commit's re-query shows the table selection dialog. The query is checked there, and
        // the clock is advanced 10 so it can finish.
        tvtest::ExpectDialog(u"テーブル選択(検索条件設定)", [](HWND) {
            ExpectQuery();
            tvtest::Advance(10);
            return true;
        });
        Command(ID_FILE_COMMIT);
        // Fails the test if any dialog expected above did not appear.
        tvtest::VerifyDialogs();
    }
    // "LOB Download..." of the cell into path: the name proposed.
    std::u16string Download(int col, int row, const fs::path& path) {
        Cursor(col, row);
        EXPECT_TRUE(IsEnabled(ID_DATA_LOB_DOWNLOAD));
        // Boxes are cleared first, so the single MESSAGE box counted below belongs to this
        // download. A NULL value instead shows a different message.
        tvtest::ClearBoxes();
        tvtest::AnswerFile(Utf8ToWide(path.c_str()));
        tvtest::AnswerBox(IDOK);
        Command(ID_DATA_LOB_DOWNLOAD);
        EXPECT_EQ(BoxesCaptioned(u"MESSAGE").size(), 1u) << BoxTexts();
        // The guard keeps back() off an empty list when no box appeared at all.
        if (!tvtest::Boxes().empty()) {
            EXPECT_EQ(tvtest::Boxes().back().text, u"ダウンロード完了");
        }
        const auto& requests = tvtest::FileRequests();
        if (requests.empty()) return u"<none>";
        EXPECT_EQ(requests.back().title, u"LOB Download");
        return requests.back().name;
    }
    void Upload(int col, int row, const fs::path& path) {
        Cursor(col, row);
        // Only the file dialog is answered. A refusal box would stay unanswered, so callers that
        // expect one queue IDOK themselves.
        tvtest::AnswerFile(Utf8ToWide(path.c_str()));
        Command(ID_DATA_LOB_UPLOAD);
    }
    bool IsEnabled(UINT id) { return view->IsCommandEnabled(id); }
    std::u16string Counts() {
        // The buffer is zero-filled, so a failed menu read returns an empty string rather than
        // garbage.
        char16_t buf[128] = {};
        GetMenuStringW(GetMenu(frame->m_hWnd), ID_EDIT_COUNTS, buf, 128, MF_BYCOMMAND);
        return buf;
    }
    static bool Parked() {
        // The control entry point is looked up in the loaded OCI module. If it is absent, Parked
        // is false and the progress dialog callback keeps polling.
        auto control = reinterpret_cast<pfn_oci_standin_control>(
            reinterpret_cast<void (*)()>(GetProcAddress(g_oci_module, "oci_standin_control")));
        char reply[256];
        // A reply of 0 to "gate_wait 0" means the gated execution is already waiting at the gate.
        return control && control("gate_wait 0", reply, sizeof reply) == 0;
    }
};

TEST_F(LobTest, EveryByteValueGoesUpAndComesDownUnchanged) {
    std::string bytes(300000, '\0');
    // Fills 300000 bytes with a pattern that changes across 256-byte blocks. For example, i = 300
    // gives (2100 + 1) & 0xFF = 53.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    // The first 256 bytes are then overwritten so that byte v holds the value v, which puts every
    // byte value in the file.
    for (int v = 0; v < 256; ++v) bytes[static_cast<size_t>(v)] = static_cast<char>(v);
    const fs::path up = root / "every-byte.bin";
    std::ofstream(up, std::ios::binary) << bytes;

    Upload(blob, 0, up);
    // Before the commit, the uploaded cell shows the chosen file's path.
    EXPECT_EQ(Narrow(doc->m_data.GetText(0, blob)), up.string());
    Commit();
    // Zero updated rows after the commit means that nothing is left pending.
    EXPECT_EQ(doc->m_data.m_updatedCount, 0) << BoxTexts();
    const fs::path down = root / "down.bin";
    EXPECT_EQ(Download(blob, 0, down), u"") << "a BLOB proposes no name";
    EXPECT_EQ(ReadBytes(down), bytes);

    // The downloaded file into row 2, committed, comes down the same again.
    Upload(blob, 1, down);
    Commit();
    const fs::path again = root / "again.bin";
    Download(blob, 1, again);
    EXPECT_EQ(ReadBytes(again), bytes);

    // Row 3's "Hello" is its 5 bytes.
    const fs::path hello = root / "hello.bin";
    // Row index 2 is read without any upload.
    Download(blob, 2, hello);
    EXPECT_EQ(ReadBytes(hello), "Hello");
}

// A download the disk cannot hold, onto a file the user agreed to
// overwrite: the box names the chosen file, which is as it was, and nothing
// of the value is left beside it. With room the value replaces the file
// whole, with the file's permissions.
TEST_F(LobTest, ADownloadTheDiskCannotHoldKeepsTheChosenFileWhole) {
    // The 200000-byte value is larger than the 65536-byte limit set below, so the download cannot
    // fit.
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13 + i / 511) & 0xFF);
    const fs::path up = root / "value.bin";
    std::ofstream(up, std::ios::binary) << bytes;
    Upload(blob, 0, up);
    Commit();
    ASSERT_EQ(doc->m_data.m_updatedCount, 0) << BoxTexts();

    std::string old;
    // Lines are appended until there are at least 8893 bytes, then the text is cut to exactly
    // 8893, so the earlier file's size differs from the value's.
    for (int i = 0; old.size() < 8893; ++i) old += "earlier download " + std::to_string(i) + "\n";
    old.resize(8893);
    const fs::path down = root / "down.bin";
    std::ofstream(down, std::ios::binary) << old;
    // The permissions are set to something distinctive, so the successful overwrite at the end can
    // be seen to keep them.
    fs::permissions(down, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Lists the regular files in root. Comparing the list before and after shows that no temporary
    // or partial file was left beside the target.
    auto files = [&] {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(root))
            if (!e.is_directory()) out.insert(e.path().filename().string());
        return out;
    };
    const std::set<std::string> before = files();

    Cursor(blob, 0);
    tvtest::ClearBoxes();
    tvtest::AnswerFile(Utf8ToWide(down.c_str()));
    // Queue order: the file answer, then Yes to the overwrite question, then OK to the closing
    // box.
    tvtest::AnswerBox(IDYES); // overwrite
    tvtest::AnswerBox(IDOK);
    {
        // The limit applies only inside this block and is lifted when disk goes out of scope.
        filefault::FileSizeLimit disk(65536);
        ASSERT_TRUE(disk.active());
        Command(ID_DATA_LOB_DOWNLOAD);
    }
    // An error box: the file could not be written, and why.
    auto boxes = BoxesCaptioned(u"Error");
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(Narrow(boxes[0].text.c_str()), "ファイルに書き込めません(ファイル名:" + down.string() +
                                                 ")\nファイルの大きさの上限を超えました");
    // 0xF0 is the icon part of the MessageBox flags.
    EXPECT_EQ(boxes[0].flags & 0xF0u, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(BoxesCaptioned(u"MESSAGE").empty()) << BoxTexts();
    EXPECT_TRUE(ReadBytes(down) == old);
    EXPECT_EQ(files(), before);

    // A real disk that fills up says so.
    {
        // The block does nothing when the small disk cannot be mounted.
        filefault::SmallDisk small(root / "small", "64k");
        if (small.mounted()) {
            const fs::path there = small.path() / "down.bin";
            std::ofstream(there, std::ios::binary) << old;
            tvtest::ClearBoxes();
            tvtest::AnswerFile(Utf8ToWide(there.c_str()));
            tvtest::AnswerBox(IDYES);
            tvtest::AnswerBox(IDOK);
            Command(ID_DATA_LOB_DOWNLOAD);
            boxes = BoxesCaptioned(u"Error");
            ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
            EXPECT_EQ(Narrow(boxes[0].text.c_str()), "ファイルに書き込めません(ファイル名:" + there.string() +
                                                         ")\nディスクの空き領域が足りません");
            EXPECT_TRUE(ReadBytes(there) == old);
            // The full disk holds only the target file, with its old content.
            EXPECT_EQ(filefault::Names(small.path()), std::set<std::string>{"down.bin"});
        }
    }

    tvtest::ClearBoxes();
    tvtest::AnswerFile(Utf8ToWide(down.c_str()));
    tvtest::AnswerBox(IDYES);
    tvtest::AnswerBox(IDOK);
    // Without any limit the same download succeeds and replaces the 8893-byte file with the
    // 200000-byte value.
    Command(ID_DATA_LOB_DOWNLOAD);
    boxes = BoxesCaptioned(u"MESSAGE");
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, u"ダウンロード完了");
    const std::string got = ReadBytes(down);
    EXPECT_EQ(got.size(), bytes.size());
    // On a mismatch, std::mismatch reports the offset of the first differing byte.
    EXPECT_TRUE(got == bytes) << "differs from byte "
                              << std::mismatch(got.begin(), got.end(), bytes.begin(), bytes.end()).first -
                                     got.begin();
    EXPECT_EQ(fs::status(down).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(files(), before);
}

TEST_F(LobTest, NamesProposedUndoAndOtherColumns) {
    // A BFILE proposes its file name; one with directory parts only the last.
    Cursor(bfile, 0);
    // The dialog gets an empty answer. No box follows, and the proposed name is still recorded.
    tvtest::AnswerFile(u"");
    Command(ID_DATA_LOB_DOWNLOAD);
    ASSERT_FALSE(tvtest::FileRequests().empty());
    EXPECT_EQ(tvtest::FileRequests().back().name, u"readme.txt");
    EXPECT_TRUE(tvtest::Boxes().empty()) << BoxTexts();
    CString msg;
    // Row ID 3 is changed directly through the session and committed. Refresh then reloads it, and
    // it is reached below as row index 2.
    ASSERT_EQ(oci_exec_sql(g_session,
                           u"update ALL_TYPES set C_BFILE = bfilename('DEMO_DIR', 'dir/x.txt') where ID = 3",
                           &msg),
              ORARC_OK)
        << Narrow(msg);
    ASSERT_EQ(oci_ora_commit(g_session, &msg), ORARC_OK) << Narrow(msg);
    Refresh();
    Cursor(bfile, 2);
    tvtest::ClearBoxes();
    tvtest::AnswerFile(u"");
    Command(ID_DATA_LOB_DOWNLOAD);
    ASSERT_FALSE(tvtest::FileRequests().empty());
    EXPECT_EQ(tvtest::FileRequests().back().name, u"x.txt");

    // An upload is one undo step, shown at once in the record's header mark
    // and the pending counts; a CLOB takes no upload.
    const fs::path file = root / "small.bin";
    // Writes a 3-byte file.
    std::ofstream(file, std::ios::binary) << "abc";
    const std::string before = Narrow(doc->m_data.GetText(0, blob));
    Cursor(blob, 0);
    ::UpdateWindow(view->m_grid.m_hWnd);
    const CRect first = view->m_grid.GetCellRect(blob, 0);
    // Captures a strip 40 pixels wide at the left edge, across the height of the first row,
    // clipped to the image, to detect the header mark.
    auto header = [&] {
        const qtplatform::Image image = tvtest::Capture(view->m_grid.m_hWnd);
        std::vector<uint32_t> strip;
        for (int y = first.top; y < first.bottom && y < image.height; ++y)
            for (int x = 0; x < 40 && x < image.width; ++x) strip.push_back(image.At(x, y));
        return strip;
    };
    // Baseline taken before the upload, to compare with after the upload and after the undo.
    const std::vector<uint32_t> unmarked = header();
    Upload(blob, 0, file);
    EXPECT_TRUE(doc->m_data.IsCellModified(0, blob));
    EXPECT_EQ(Counts(), u" Insert:0, Update:1, Delete:0 ");
    EXPECT_NE(header(), unmarked);
    // A single undo reverts the upload completely: the modified flag, the counts, the mark and the
    // text.
    Command(ID_EDIT_UNDO);
    EXPECT_FALSE(doc->m_data.IsCellModified(0, blob));
    EXPECT_EQ(Counts(), u" Insert:0, Update:0, Delete:0 ");
    EXPECT_EQ(header(), unmarked);
    EXPECT_EQ(Narrow(doc->m_data.GetText(0, blob)), before);
    tvtest::AnswerFile(Utf8ToWide(file.c_str()));
    // LobUpload is called directly on the CLOB. The file dialog is answered, yet it returns 0 and
    // leaves the cell unmodified.
    EXPECT_EQ(doc->LobUpload(0, clob), 0) << "the dialog is answered, the column refuses";
    Cursor(clob, 0);
    EXPECT_FALSE(IsEnabled(ID_DATA_LOB_UPLOAD));
    EXPECT_FALSE(doc->m_data.IsCellModified(0, clob));
}

TEST_F(LobTest, ANullHasNothingToDownloadAnEmptyBlobIsAnEmptyFile) {
    // Finds a row by the text of column 0, or returns -1 when no row matches.
    auto rowOf = [&](const char16_t* id) {
        for (int r = 0; r < doc->m_data.GetRowCount(); ++r)
            if (std::u16string(doc->m_data.GetText(r, 0)) == id) return r;
        return -1;
    };
    // ID 5 holds NULL in both; the command is offered, says so, and asks for no file.
    const int nulls = rowOf(u"5");
    ASSERT_GE(nulls, 0);
    // Both a NULL BLOB and a NULL BFILE are checked the same way.
    for (int col : {blob, bfile}) {
        Cursor(col, nulls);
        EXPECT_TRUE(IsEnabled(ID_DATA_LOB_DOWNLOAD)) << col;
        const size_t asked = tvtest::FileRequests().size();
        tvtest::ClearBoxes();
        tvtest::AnswerBox(IDOK);
        Command(ID_DATA_LOB_DOWNLOAD);
        // An unchanged count means no file dialog was opened.
        EXPECT_EQ(tvtest::FileRequests().size(), asked) << col;
        ASSERT_EQ(BoxesCaptioned(u"MESSAGE").size(), 1u) << BoxTexts();
        // After ClearBoxes, the only box recorded is the NULL notice.
        EXPECT_EQ(Narrow(tvtest::Boxes()[0].text.c_str()),
                  "値がNULLのため，ダウンロードするデータがありません");
    }
    // ID 4's empty BLOB is a value of no bytes: an empty file.
    const int empty = rowOf(u"4");
    ASSERT_GE(empty, 0);
    const fs::path down = root / "empty.bin";
    // The download of an empty BLOB must create a file of 0 bytes, not skip it.
    Download(blob, empty, down);
    ASSERT_TRUE(fs::exists(down));
    EXPECT_EQ(fs::file_size(down), 0u);
}

// A file the commit could not read is refused when it is chosen: the box
// names it, and the cell and the counts stay as they were.
TEST_F(LobTest, AnUploadOfAFileThatCannotBeReadIsRefusedAtOnce) {
    const std::string before = Narrow(doc->m_data.GetText(0, blob));
    // Both a missing path and a directory (root itself) must be refused with the same box.
    for (const fs::path& path : {root / "no-such-file.bin", root}) {
        tvtest::ClearBoxes();
        Cursor(blob, 0);
        tvtest::AnswerFile(Utf8ToWide(path.c_str()));
        tvtest::AnswerBox(IDOK);
        Command(ID_DATA_LOB_UPLOAD);
        ASSERT_EQ(BoxesCaptioned(u"Error").size(), 1u) << BoxTexts();
        EXPECT_EQ(Narrow(tvtest::Boxes()[0].text.c_str()),
                  "ファイルが開けません(ファイル名:" + path.string() + ")");
        EXPECT_FALSE(doc->m_data.IsCellModified(0, blob)) << path;
        EXPECT_EQ(Narrow(doc->m_data.GetText(0, blob)), before);
        EXPECT_EQ(Counts(), u" Insert:0, Update:0, Delete:0 ");
    }
    // none.bin is never created. The BFILE column returns 0 and stays unmodified.
    tvtest::AnswerFile(Utf8ToWide((root / "none.bin").c_str()));
    tvtest::AnswerBox(IDOK);
    EXPECT_EQ(doc->LobUpload(0, bfile), 0);
    EXPECT_FALSE(doc->m_data.IsCellModified(0, bfile));
}

TEST_F(LobTest, UpdateSqlShowsThePendingDmlOrTheRefusal) {
    // ALL_TYPES: the model refuses (its LOB columns) in an "ERROR" box.
    ASSERT_EQ(view->m_grid.SetCellText(0, 1, u"変更", -1), 0);
    tvtest::AnswerBox(IDOK);
    Command(ID_TOOL_SHOW_UPDATE_SQL);
    auto errors = BoxesCaptioned(u"ERROR");
    ASSERT_EQ(errors.size(), 1u) << BoxTexts();
    EXPECT_EQ(errors[0].text, u"LOBデータには対応していません");
    EXPECT_EQ(errors[0].flags & 0xF0u, static_cast<UINT>(MB_ICONWARNING));

    // 社員: the pending UPDATE, read-only.
    tvtest::AnswerBox(IDYES);
    Load(u"社員");
    ASSERT_EQ(view->m_grid.SetCellText(0, 1, u"変更太郎", -1), 0);
    std::u16string text;
    tvtest::ExpectDialog(u"更新SQLを表示", [&text](HWND h) {
        // The SQL editor is the child with control id 0.
        HWND ed = ::GetDlgItem(h, 0);
        auto* editor = static_cast<CEditCtrl*>(CWnd::FromHandle(ed));
        text = editor->GetData()->GetAllText().GetString();
        // Typing leaves the text unchanged, which shows the editor is read-only. Cancel then
        // closes the dialog.
        tvtest::Type(ed, u"x");
        EXPECT_EQ(editor->GetData()->GetAllText().GetString(), text) << "read-only";
        tvtest::ClickControl(h, IDCANCEL);
        return true;
    });
    Command(ID_TOOL_SHOW_UPDATE_SQL);
    // One UPDATE statement, keyed on the employee number, ending with CRLF.
    EXPECT_EQ(Narrow(text.c_str()),
              "update \"DEMO\".\"社員\" set \"氏名\" = '変更太郎' where \"社員番号\" = '1001';\r\n");
}

} // namespace
