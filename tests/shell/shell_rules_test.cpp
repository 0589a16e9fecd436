// The shell's decisions that need no window: which page may hold the command channel, which
// links leave for the system, how dropped URIs and dialog filters are read, what is served.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/dialog_commands.hpp"
#include "shell/drop_relay.hpp"
#include "shell/mime_types.hpp"
#include "shell/origin.hpp"
#include "shell/ui_location.hpp"

namespace kestrova::shell {
namespace {

TEST(UiLocation, EmbeddedPageByDefault) {
    // A null pointer and an empty string both choose the embedded page.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        const UiLocation location = choose_ui_location(unset);
        EXPECT_EQ(location.start_uri, "kestrova://app/index.html");
        EXPECT_EQ(location.origin, (Origin{"kestrova", "app", -1}));
        EXPECT_FALSE(location.development);
    }
}

TEST(UiLocation, DevelopmentServerOnlyOnThisMachine) {
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"http://localhost:1420", true},
        {"http://127.0.0.1:1420/", true},
        {"http://[::1]:1420", true},
        {"https://localhost:1420", true},
        {"http://localhost.example.com:1420", false},
        {"http://example.com:1420", false},
        {"http://192.168.1.2:1420", false},
        {"file:///tmp/index.html", false},
        {"localhost:1420", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.accepted) {
            const UiLocation location = choose_ui_location(c.url);
            // An accepted URL becomes the start URI exactly as given, trailing slash included.
            EXPECT_EQ(location.start_uri, c.url);
            EXPECT_TRUE(location.development);
        } else {
            EXPECT_THROW(choose_ui_location(c.url), std::runtime_error);
        }
    }
}

TEST(Origin, SameOriginComparesSchemeHostAndPort) {
    const Origin app{"kestrova", "app", -1};
    // Scheme and host are compared without regard to case, and path, query and fragment are
    // ignored. The host must match in full, so a longer host that shares the prefix is another
    // origin.
    EXPECT_TRUE(same_origin("kestrova://app/index.html", app));
    EXPECT_TRUE(same_origin("KESTROVA://APP/assets/a.js?x#y", app));
    EXPECT_FALSE(same_origin("kestrova://app.example/index.html", app));
    EXPECT_FALSE(same_origin("kestrova://other/index.html", app));
    EXPECT_FALSE(same_origin("http://app/index.html", app));
    EXPECT_FALSE(same_origin("about:blank", app));
    EXPECT_FALSE(same_origin("", app));

    // For the development origin the port and the scheme both count, so port 1421 or https makes
    // another origin.
    const Origin dev = choose_ui_location("http://localhost:1420").origin;
    EXPECT_TRUE(same_origin("http://localhost:1420/src/main.ts", dev));
    EXPECT_FALSE(same_origin("http://localhost:1421/", dev));
    EXPECT_FALSE(same_origin("https://localhost:1420/", dev));
    // An explicit port 80 on http equals no port at all.
    EXPECT_TRUE(same_origin("http://localhost/", choose_ui_location("http://localhost:80").origin));
}

TEST(Origin, ExternalLinksAreHttpHttpsMailtoAndTel) {
    // Only http, https, mailto and tel leave for the system, with the scheme matched in any case.
    // file, javascript, the app's own scheme, data, other network schemes, relative paths and the
    // empty string stay refused.
    for (const char* uri :
         {"http://example.com", "HTTPS://example.com/a", "mailto:a@b.c", "tel:+861234"}) {
        EXPECT_TRUE(is_external_link(uri)) << uri;
    }
    for (const char* uri :
         {"file:///etc/passwd", "javascript:alert(1)", "kestrova://app/", "data:text/html,x",
          "ftp://example.com", "smb://host/share", "/relative/path", ""}) {
        EXPECT_FALSE(is_external_link(uri)) << uri;
    }
}

TEST(DropRelay, PathsComeFromFileUrisOnly) {
    // The list ends with a null pointer.
    const gchar* uris[] = {"file:///tmp/a%20b.pdf",
                           "https://example.com/c.pdf",
                           "file:///tmp/%E6%8A%A5%E5%91%8A%20&%20x.dxf",
                           "file:///tmp/bad%FFname.pdf",
                           "file://remote-host/share/d.pdf",
                           "file://localhost/tmp/e.pdf",
                           nullptr};
    // Percent escapes are decoded, including multi-byte ones. An escaped byte that is not valid
    // UTF-8 still yields a path, with that byte replaced. https URIs and file URIs naming a remote
    // host are dropped, while the host localhost is treated as local.
    EXPECT_EQ(DropRelay::paths_from_uris(uris),
              (std::vector<std::string>{"/tmp/a b.pdf", "/tmp/报告 & x.dxf",
                                        "/tmp/bad\xEF\xBF\xBDname.pdf", "/tmp/e.pdf"}));
    // A null list gives no paths.
    EXPECT_TRUE(DropRelay::paths_from_uris(nullptr).empty());
}

TEST(DropRelay, AFolderStandsForTheFilesDirectlyInsideIt) {
    namespace fs = std::filesystem;
    // mkdtemp overwrites the X's in place with a unique name, which is why it is handed the
    // string's own buffer.
    std::string templ = (fs::temp_directory_path() / "kestrova-drop-XXXXXX").native();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    const fs::path root(templ);
    fs::create_directories(root / "folder" / "nested");
    for (const char* name : {"folder/b.pdf", "folder/a.PDF", "folder/notes.txt",
                             "folder/nested/deep.pdf", "loose.pdf"}) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << "x";
    }
    fs::create_directories(root / "none");
    const std::string r = root.native();
    // A folder is replaced by the regular files directly inside it, of any extension, listed in
    // name order; the nested folder is not entered. An empty folder gives nothing, a path that
    // does not exist is kept as given, and the other entries keep their places.
    EXPECT_EQ(DropRelay::with_folders_opened(
                  {r + "/loose.pdf", r + "/folder", r + "/none", r + "/gone.pdf"}),
              (std::vector<std::string>{r + "/loose.pdf", r + "/folder/a.PDF", r + "/folder/b.pdf",
                                        r + "/folder/notes.txt", r + "/gone.pdf"}));
    fs::remove_all(root);
}

bool filter_accepts(const std::string& pattern, const char* name) {
    // g_object_ref_sink takes over the floating reference, so the single unref at the end frees
    // the filter.
    GtkFileFilter* filter = GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new()));
    gtk_file_filter_add_pattern(filter, pattern.c_str());
    GtkFileFilterInfo info{};
    // Only the display name is filled in, and contains says so, so the filter matches the pattern
    // against the name alone.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    const bool accepted = gtk_file_filter_filter(filter, &info);
    g_object_unref(filter);
    return accepted;
}

TEST(DialogFilter, ExtensionsMatchInAnyCase) {
    struct Case {
        const char* extension;
        const char* name;
        bool accepted;
    };
    // case_insensitive_pattern turns an extension into a glob that matches it at the end of a name
    // in any case. A leading "." or "*." is accepted and multi-part extensions work. [, ] and ?
    // are taken literally, while "*" alone matches everything, and non-ASCII names match too.
    const Case cases[] = {
        {"pdf", "a.pdf", true},      {"pdf", "A.PDF", true},   {"pdf", "a.pDf", true},
        {"pdf", "a.pdf.txt", false}, {"pdf", "apdf", false},   {"pdf", "a.pd", false},
        {".dxf", "x.DXF", true},     {"*.dxf", "x.dxf", true}, {"tar.gz", "a.TAR.GZ", true},
        {"[x]", "a.[x]", true},      {"[x]", "a.x", false},    {"?", "a.?", true},
        {"?", "a.b", false},         {"*", "anything", true},  {"caj", "论文.CAJ", true},
    };
    for (const auto& c : cases) {
        const std::string pattern = case_insensitive_pattern(c.extension);
        EXPECT_EQ(filter_accepts(pattern, c.name), c.accepted)
            << c.extension << " -> " << pattern << " on " << c.name;
    }
}

TEST(MimeTypes, ByExtensionInAnyCase) {
    // The type is chosen by extension in any case, and .mjs counts as JavaScript. A dot in a
    // directory name does not count, and a name with no extension falls back to
    // application/octet-stream.
    EXPECT_EQ(mime_type_for("/com/kestrova/app/ui/index.html"), "text/html");
    EXPECT_EQ(mime_type_for("/assets/index-B-V9S.JS"), "text/javascript");
    EXPECT_EQ(mime_type_for("/assets/x.mjs"), "text/javascript");
    EXPECT_EQ(mime_type_for("/assets/x.css"), "text/css");
    EXPECT_EQ(mime_type_for("/assets/font.woff2"), "font/woff2");
    EXPECT_EQ(mime_type_for("/logo.svg"), "image/svg+xml");
    EXPECT_EQ(mime_type_for("/v1.2/LICENSE"), "application/octet-stream");
    EXPECT_EQ(mime_type_for("/noextension"), "application/octet-stream");
}

}  // namespace
}  // namespace kestrova::shell
