// Launcher-link registration, start with the session, the instance socket's messages.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include "shell/desktop_entries.hpp"
#include "shell/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {
namespace {

// Checks the text that link registration writes and the messages that one start of the program
// sends to another. String cases cover quoting and ini edits on their own; the registration case
// then compares whole files in a temporary home. Message cases encode and decode in memory, while
// the socket case sends an encoded message from a forked child to a listener in the parent. Each
// test makes its own data, so their order does not matter.
TEST(DesktopEntries, ExecArgumentsQuotedByTheDesktopEntryRules) {
    // Two layers of escaping add up. Quoting puts a backslash before a quote, dollar, backtick or
    // backslash, and the file's string values double each backslash again, so a quote gets two in
    // front and a lone backslash becomes four. Percent is doubled because a single one starts a
    // field code such as %u.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/ruvo/ruvo", R"("/opt/ruvo/ruvo")"},
        {"/home/a b/ruvo", R"("/home/a b/ruvo")"},
        {R"(/x/"q"$`\)", R"("/x/\\"q\\"\\$\\`\\\\")"},
        {"/x/100%", R"("/x/100%%")"},
    };
    for (const auto& [argument, quoted] : cases) EXPECT_EQ(shell::quote_exec_argument(argument), quoted) << argument;
}

TEST(DesktopEntries, IniValuesSetInPlaceKeepingEverythingElse) {
    const std::string list = "[Added Associations]\ntext/plain=editor.desktop\n\n[Default Applications]\n"
                             "x-scheme-handler/http=browser.desktop\nx-scheme-handler/vosmarel=old.desktop\n";
    auto updated = shell::set_ini_value(list, "Default Applications", "x-scheme-handler/vosmarel", "ruvo-links.desktop");
    // Works on the result of the first edit. The earlier key existed and kept its line; this one
    // is new, so it goes after the last line of its section.
    updated = shell::set_ini_value(updated, "Default Applications", "x-scheme-handler/rudovevuzeva", "ruvo-links.desktop");
    EXPECT_EQ(updated, "[Added Associations]\ntext/plain=editor.desktop\n\n[Default Applications]\n"
                       "x-scheme-handler/http=browser.desktop\nx-scheme-handler/vosmarel=ruvo-links.desktop\n"
                       "x-scheme-handler/rudovevuzeva=ruvo-links.desktop\n");
    EXPECT_EQ(shell::set_ini_value("", "Default Applications", "k", "v"), "[Default Applications]\nk=v\n");
    EXPECT_EQ(shell::set_ini_value("[Other]\na=1\n", "Default Applications", "k", "v"), "[Other]\na=1\n\n[Default Applications]\nk=v\n");
}

TEST(DesktopEntries, LinkSchemesRegisteredForTheUserInTemporaryHome) {
    TempDir home;
    home.write("config/mimeapps.list", "[Default Applications]\ntext/html=browser.desktop\n");
    const shell::LinkRegistration registration{"RUVO", "/opt/RUVO/ruvo", {"rudovevuzeva", "vosmarel"}, home / "data", home / "config"};
    ASSERT_TRUE(shell::register_link_schemes(registration));
    // Replacing a file by renaming a new one over it changes its inode number, so equal numbers
    // before and after show that no such replacement took place.
    const auto inode = [&](const char* file) {
        struct stat info {};
        return ::stat((home / file).c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const auto entry_inode = inode("data/applications/ruvo-links.desktop");
    const auto list_inode = inode("config/mimeapps.list");
    ASSERT_TRUE(shell::register_link_schemes(registration));  // again: same contents, nothing rewritten
    EXPECT_EQ(inode("data/applications/ruvo-links.desktop"), entry_inode);
    EXPECT_EQ(inode("config/mimeapps.list"), list_inode);
    EXPECT_EQ(TempDir::read(home / "data/applications/ruvo-links.desktop"),
              "[Desktop Entry]\nType=Application\nName=RUVO\nComment=URL:RUVO protocol\nExec=\"/opt/RUVO/ruvo\" %u\n"
              "Icon=ruvo\nNoDisplay=true\nTerminal=false\n"
              "MimeType=x-scheme-handler/rudovevuzeva;x-scheme-handler/vosmarel;\n");
    EXPECT_EQ(TempDir::read(home / "config/mimeapps.list"),
              "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/rudovevuzeva=ruvo-links.desktop\n"
              "x-scheme-handler/vosmarel=ruvo-links.desktop\n");
}

TEST(InstanceMessages, RoundTripAndMalformedOnesRefused) {
    // The third argument holds a byte that is not valid UTF-8 and a zero byte, and the last is
    // empty; the length 7 keeps the literal from ending at the zero. All must come back unchanged.
    const shell::InstanceMessage message{{"/opt/ruvo", "rudovevuzeva://x", std::string("\xff\0bytes", 7), ""}, "/home/u"};
    const auto bytes = shell::encode_instance_message(message);
    const auto back = shell::decode_instance_message(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->argv, message.argv);
    EXPECT_EQ(back->cwd, message.cwd);
    EXPECT_FALSE(shell::decode_instance_message(bytes.substr(0, bytes.size() - 1)));
    // One byte too many is refused just like one too few: a message has to fill its input exactly.
    EXPECT_FALSE(shell::decode_instance_message(bytes + "x"));
    EXPECT_FALSE(shell::decode_instance_message(std::string("\xff\xff\xff\x7f", 4)));
}

}  // namespace
}  // namespace ruvo::test

namespace ruvo::test {
namespace {

// A process of another user reaches the socket (its modes opened up for the test) and is
// turned away by the peer check alone.
TEST(InstanceSocket, StartOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir folder;
    ::chmod(folder.path().c_str(), 0777);
    std::atomic<int> handled{0};
    bool handed_over = false;
    auto listener = shell::claim_instance(folder.path(), {{"first"}, "/"}, [&](shell::InstanceMessage) { ++handled; }, handed_over);
    ASSERT_TRUE(listener) << listener.error();
    const auto socket_path = folder / "instance.sock";
    ::chmod(socket_path.c_str(), 0777);
    // Encoded before the fork because the listening thread already runs: a forked child has only
    // the calling thread, and a lock another thread held, such as the allocator's, would stay
    // locked in it.
    const auto message = shell::encode_instance_message({{"ruvo", "rudovevuzeva://other-user"}, "/"});
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, since a process that has given up root may no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
        (void)!::send(fd, message.data(), message.size(), MSG_NOSIGNAL);  // the listener may hang up first
        ::shutdown(fd, SHUT_WR);
        // Both a closed connection (0) and a reset one (-1) count as refusal here; only a byte
        // that arrives gives 5.
        char ack = 0;
        ::_exit(::read(fd, &ack, 1) == 1 ? 5 : 0);  // no acknowledgement for a stranger
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    listener->reset();  // joins the listening thread, so a late handler call would show
    EXPECT_EQ(handled, 0);
}

}  // namespace
}  // namespace ruvo::test
