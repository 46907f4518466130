/*
 * Turns the LOB columns of fetched rows into display text, and moves LOB contents between the
 * database and files through the OCI entry points in g_oci. oci_get_lob_text walks each CLOB, BLOB
 * and BFILE column of a cursor. For each row it fills the OraLobValue header that sits just before
 * that row's text slot and writes a preview or a label into the slot. oci_hlob_download and
 * oci_hlob_upload take such a header's locator and stream the value in kPiece-byte pieces. Most
 * OCI failures go through LobError, which logs the header text, fills msg and yields
 * ORARC_ORACLE_ERROR.
 */
#include "oracle/oci_lob.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "base/safesave.h"

namespace {

const int kPiece = 4096;
// Upload sizes above this are refused before any write, so the ub4 casts of the total size passed
// to OCILobWrite cannot wrap.
const uint64_t kMaxUpload = 4294967295ULL;

OCIEnv* Env() {
    return static_cast<OCIEnv*>(g_oci_env);
}

// Logs header, puts the session's error text into msg, and returns the code callers pass straight
// back.
int LobError(OraSession* s, CString* msg, const char16_t* header) {
    oci_write_log(s, header);
    oci8_get_error(s, msg);
    return ORARC_ORACLE_ERROR;
}

// Formats into out (size bytes) and cuts at a whole character.
void BoundedText(char* out, int size, const char* text) {
    // The copy stops before a character that would not fit with its terminator, so a label never
    // ends in half a multibyte character; out stays at least an empty string.
    int budget = size;
    out[0] = 0;
    oci_copy_mb_str(out, text, &budget);
}

} // namespace

// Whole units are truncated, with each unit starting at its own power of 1024. For example, 1536
// gives "1kbyte", 1048575 gives "1023kbyte", 1048576 gives "1Mbyte", 1073741823 gives "1023Mbyte"
// and 1073741824 gives "1Gbyte".
void oci_lob_size_label(uint64_t n, char* out, int size) {
    if (n < 1024)
        std::snprintf(out, size_t(size), "%dbyte", int(n));
    else if (n <= 1048575)
        std::snprintf(out, size_t(size), "%dkbyte", int(n / 1024));
    else if (n > 1073741823)
        std::snprintf(out, size_t(size), "%dGbyte", int(n / 1073741824));
    else
        std::snprintf(out, size_t(size), "%dMbyte", int(n / 1048576));
}

int oci_get_lob_text(OraSession* s, OraCursor* c, int rows, CString* msg) {
    for (int k = 0; k < c->col_count; ++k) {
        const OraColumnDesc& d = c->desc[k];
        int type = d.data_type;
        if (type != SQLT_CLOB && type != SQLT_BLOB && type != SQLT_BFILEE) continue;
        int display = d.display_size;
        // Each row's buffer_size bytes begin with the header, so the text after it has at most
        // buffer_size minus the header size bytes.
        if (display > d.buffer_size - int(sizeof(OraLobValue)))
            display = d.buffer_size - int(sizeof(OraLobValue));
        for (int r = 0; r < rows; ++r) {
            // The row's slot starts r buffer_size steps in; the 64-bit product keeps large row
            // counts times buffer sizes from overflowing int.
            char* text = c->data[k] + int64_t(r) * d.buffer_size;
            auto* h = reinterpret_cast<OraLobValue*>(text - sizeof(OraLobValue));
            // The header is reset for every row, so a value skipped below never keeps flags from
            // an earlier fetch.
            h->charset_form = 0;
            h->charset_id = 0;
            h->null_flag = 0;
            h->complete_flag = 0;
            h->define_type = int16_t(d.define_type);
            text[0] = 0;
            // An indicator of -1 marks a NULL value: it gets an empty text, zero length and
            // null_flag, and no OCI call is made for it.
            if (c->ind[k][r] == -1) {
                h->length = 0;
                h->null_flag = 1;
                continue;
            }
            ub4 length = 0;
            if (type == SQLT_CLOB) {
                if (g_oci.OCILobGetLength(s->svc, s->err, h->locator, &length) != OCI_SUCCESS)
                    return LobError(s, msg, u"\n---\nerror in oci_get_lob_size:\n");
                h->length = length;
                // The characters requested are chosen so that even at the widest encoding (4 bytes
                // in UTF-8, 2 otherwise) they fit in display - 1 bytes. For example, display 101
                // in UTF-8 asks for 25 characters.
                int chars = (display - 1) / (g_oci_code_page == 65001 ? 4 : 2);
                if (chars <= 0) {
                    // With no room for even one character, the value is complete only if it is
                    // empty.
                    h->complete_flag = length == 0;
                    continue;
                }
                ub1 form = 0;
                if (g_oci.OCILobCharSetForm(Env(), s->err, h->locator, &form) != OCI_SUCCESS)
                    return LobError(s, msg, u"\n---\nerror in oci_get_lob_charset_info:\n");
                h->charset_form = form;
                ub4 amount = ub4(chars);
                sword rc = OCI_SUCCESS;
                // An empty CLOB is not read at all; amount 0 gives an empty text.
                if (length > 0)
                    rc = g_oci.OCILobRead(s->svc, s->err, h->locator, &amount, 1, text, ub4(display - 1),
                                          nullptr, nullptr, 0, form);
                else
                    amount = 0;
                if (rc != OCI_SUCCESS && rc != OCI_NEED_DATA)
                    return LobError(s, msg, u"\n---\nerror in oci_get_lob_size:\n");
                // The clamp keeps the terminator inside the slot whatever amount the read reports.
                if (amount > ub4(display - 1)) amount = ub4(display - 1);
                text[amount] = 0;
                // The preview counts as the whole value only when the read did not stop for more
                // data and every character of the LOB was requested.
                h->complete_flag = rc != OCI_NEED_DATA && ub4(chars) >= length;
            } else if (type == SQLT_BLOB) {
                if (g_oci.OCILobGetLength(s->svc, s->err, h->locator, &length) != OCI_SUCCESS)
                    return LobError(s, msg, u"\n---\nerror in oci_get_lob_size:\n");
                h->length = length;
                char label[32], full[64];
                oci_lob_size_label(length, label, sizeof label);
                std::snprintf(full, sizeof full, "<BLOB %s>", label);
                BoundedText(text, display, full);
            } else {
                char alias[1024], name[1024];
                ub2 alias_len = sizeof alias - 1, name_len = sizeof name - 1;
                if (g_oci.OCILobFileGetName(Env(), s->err, h->locator, reinterpret_cast<OraText*>(alias),
                                            &alias_len, reinterpret_cast<OraText*>(name),
                                            &name_len) != OCI_SUCCESS)
                    return LobError(s, msg, u"\n---\nerror in oci_hlob_get_name:\n");
                // The reported lengths are clamped before terminating, so the terminator stays
                // inside each 1024-byte buffer.
                alias[alias_len < sizeof alias ? alias_len : sizeof alias - 1] = 0;
                name[name_len < sizeof name ? name_len : sizeof name - 1] = 0;
                char label[32];
                // A BFILE whose length cannot be read is still listed, labelled "not found" with
                // length 0; the error is logged and left in msg, but the loop goes on.
                if (g_oci.OCILobGetLength(s->svc, s->err, h->locator, &length) != OCI_SUCCESS) {
                    oci_write_log(s, u"\n---\nerror in oci_get_lob_size:\n");
                    oci8_get_error(s, msg);
                    length = 0;
                    std::snprintf(label, sizeof label, "not found");
                } else {
                    oci_lob_size_label(length, label, sizeof label);
                }
                h->length = length;
                std::string full =
                    std::string("<BFILE dir_alias:") + alias + " file_name:" + name + " " + label + ">";
                BoundedText(text, display, full.c_str());
            }
        }
    }
    return ORARC_OK;
}

namespace {

// A file opened for the value that could not take it (the disk is full, ...).
void WriteFailed(CString* msg, const char16_t* path, int err) {
    if (msg)
        msg->Format(u"ファイルに書き込めません(ファイル名:%s)\n%s", path,
                    write_failure_reason(err).GetString());
}

} // namespace

// Uses the global session. A BFILE has to be opened read-only before reading and is closed
// afterwards, whatever happened to the file.
int oci_hlob_download(OraLobValue* lob, const char16_t* path, CString* msg) {
    OraSession* s = g_session;
    bool bfile = lob->define_type == SQLT_BFILEE;
    if (bfile && g_oci.OCILobOpen(s->svc, s->err, lob->locator, OCI_LOB_READONLY) != OCI_SUCCESS)
        return LobError(s, msg, u"\n---\nerror in oci_hlob_download:\n");
    int rc = ORARC_OK;
    // The file is created or truncated before any data is read, so a failed read can leave a
    // partial file behind.
    FILE* f = _wfopen(path, u"wb");
    if (!f) {
        if (msg) msg->Format(u"ファイルが開けません(ファイル名:%s)\n", path);
        rc = ORARC_FILE_OPEN;
    } else {
        // Amount 0 streams to the end of the LOB, however long.
        char buf[kPiece];
        ub4 amount = 0;
        // In streaming mode each call fills up to kPiece bytes and returns OCI_NEED_DATA until the
        // last piece, which returns OCI_SUCCESS.
        for (;;) {
            amount = 0;
            sword r = g_oci.OCILobRead(s->svc, s->err, lob->locator, &amount, 1, buf, sizeof buf, nullptr,
                                       nullptr, lob->charset_id, lob->charset_form);
            if (r != OCI_SUCCESS && r != OCI_NEED_DATA) {
                rc = LobError(s, msg, u"\n---\nerror in oci_get_lob_size:\n");
                break;
            }
            if (amount && std::fwrite(buf, 1, amount, f) != amount) {
                WriteFailed(msg, path, errno);
                rc = ORARC_FILE_OPEN;
                // A stream left part-way is broken off, so the session is not left expecting
                // further read calls.
                if (r == OCI_NEED_DATA) g_oci.OCIBreak(s->svc, s->err);
                break;
            }
            if (r == OCI_SUCCESS) break;
        }
        // The close can fail on data still buffered, so it counts as a write failure, but it does
        // not replace an earlier error.
        if (std::fclose(f) != 0 && rc == ORARC_OK) {
            WriteFailed(msg, path, errno);
            rc = ORARC_FILE_OPEN;
        }
    }
    // A close failure is reported only when everything before it succeeded.
    if (bfile && g_oci.OCILobClose(s->svc, s->err, lob->locator) != OCI_SUCCESS && rc == ORARC_OK)
        rc = LobError(s, msg, u"\n---\nerror in oci_hlob_download:\n");
    return rc;
}

int oci_hlob_upload(OraSession* s, OraLobValue* lob, const char16_t* path, CString* msg) {
    // No path means nothing to upload; the LOB is left as it is.
    if (!path || !*path) return ORARC_OK;
    FILE* f = _wfopen(path, u"rb");
    if (!f) {
        if (msg) msg->Format(u"ファイルが開けません(ファイル名:%s)\n", path);
        return ORARC_FILE_OPEN;
    }
    struct stat st {};
    // If fstat fails the size is taken as 0, and the LOB is only emptied.
    uint64_t size = fstat(fileno(f), &st) == 0 ? uint64_t(st.st_size) : 0;
    if (size > kMaxUpload) {
        std::fclose(f);
        if (msg) msg->Format(u"エラー(%s)\n", u"oci_hlob_upload");
        return ORARC_FAILED;
    }
    int rc = ORARC_OK;
    // The existing contents are cut to zero first, so a shorter file does not leave old bytes
    // behind.
    if (lob->length != 0 && g_oci.OCILobTrim(s->svc, s->err, lob->locator, 0) != OCI_SUCCESS)
        rc = LobError(s, msg, u"\n---\nerror in oci_hlob_upload:\n");
    uint64_t sent = 0;
    char buf[kPiece];
    while (rc == ORARC_OK && sent < size) {
        size_t want = size - sent < kPiece ? size_t(size - sent) : size_t(kPiece);
        size_t got = std::fread(buf, 1, want, f);
        if (got < want) {
            // A read error, or the file shrank: the LOB would hold part of it.
            // A piecewise write under way is broken off, never completed.
            if (sent > 0) g_oci.OCIBreak(s->svc, s->err);
            if (msg) msg->Format(u"ファイルが開けません(ファイル名:%s)\n", path);
            rc = ORARC_FILE_OPEN;
            break;
        }
        // A 10000-byte file goes as 4096 (first piece), then 4096 (code 2), then 1808 (code 3,
        // last). A file of at most kPiece bytes goes as one piece with its own length.
        bool first = sent == 0;
        sent += got;
        bool last = sent >= size;
        ub1 piece = first ? (last ? OCI_ONE_PIECE : OCI_FIRST_PIECE) : (last ? 3 : 2);
        // A piecewise write announces the total size on its first call; ub4(size) fits because of
        // the kMaxUpload check.
        ub4 amount = first && last ? ub4(got) : ub4(size);
        sword r = g_oci.OCILobWrite(s->svc, s->err, lob->locator, &amount, 1, buf, ub4(got), piece, nullptr,
                                    nullptr, lob->charset_id, lob->charset_form);
        if (r != OCI_SUCCESS && r != OCI_NEED_DATA)
            rc = LobError(s, msg, u"\n---\nerror in oci_hlob_upload:\n");
    }
    std::fclose(f);
    return rc;
}
