// The mod's side as Java 17's HttpClient speaks it (an h2c upgrade offer on every request),
// compiled with javac in the test, against the real receiver.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "social/lan_ipc_fixture.hpp"
#include "support/fake_game.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::social {
namespace {

using ::testing::ElementsAre;

// The client takes the port from its first argument and sends four posts, then two reads, one at a
// time, since send() blocks until the answer is in. It prints a line per answer: path and status,
// plus the body's length for the reads. An exception leaves main and ends the process with a
// non-zero exit code.
constexpr std::string_view mod_client_source = R"(
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;

public class ModClient {
    public static void main(String[] args) throws Exception {
        HttpClient client = HttpClient.newHttpClient();
        String base = "http://127.0.0.1:" + args[0];
        String[][] posts = {
            {"/lan", "{\"port\":25565,\"world_name\":\"Welt\"}"},
            {"/presence", "{\"state\":\"playing\",\"joinable\":true}"},
            {"/voice/mute", "{\"action\":\"mute\",\"muted\":true}"},
            {"/invite-to-world", "{\"username\":\"Alex\"}"},
        };
        for (String[] post : posts) {
            HttpRequest request = HttpRequest.newBuilder(URI.create(base + post[0]))
                .header("Content-Type", "application/json")
                .POST(HttpRequest.BodyPublishers.ofString(post[1])).build();
            HttpResponse<String> answer = client.send(request, HttpResponse.BodyHandlers.ofString());
            System.out.println(post[0] + " " + answer.statusCode());
        }
        for (String path : new String[] {"/friends", "/voice/state"}) {
            HttpRequest request = HttpRequest.newBuilder(URI.create(base + path)).GET().build();
            HttpResponse<String> answer = client.send(request, HttpResponse.BodyHandlers.ofString());
            System.out.println(path + " " + answer.statusCode() + " " + answer.body().length());
        }
    }
}
)";

// The receiver runs inside this process and the Java client in its own, so after the client exits
// its printed answers and the events recorded here can be compared.
TEST_F(LanIpcTest, TheJavaClientOfTheModIsServed) {
    if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    start();
    const test::TempDir temp;
    const auto source = temp.write("ModClient.java", mod_client_source);
    // javac demands that a public class sits in a file of the same name, hence ModClient.java; the
    // class file lands in the directory used as class path below.
    test::run_tool_ok({(test::fake_game_java_home / "bin" / "javac").string(), "-d", temp.path().string(), source.string()});
    ::testing::internal::CaptureStdout();
    // The capture around this call takes in what the receiver prints in this process; the client's
    // own lines come back in run.output.
    const auto run = test::run_tool({test::fake_game_java().string(), "-cp", temp.path().string(), "ModClient",
                                     std::to_string(port)});
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The match stops after the status of /friends, so the length of its body stays open. The
    // newlines also fix the order of the answers.
    EXPECT_THAT(run.output, ::testing::HasSubstr("/lan 200\n/presence 200\n/voice/mute 200\n/invite-to-world 200\n"
                                                 "/friends 200 "));
    EXPECT_THAT(run.output, ::testing::HasSubstr("/voice/state 200 "));
    // Exactly one event may exist: the upgrade offer must not make the receiver handle a request
    // twice.
    EXPECT_THAT(payloads("mod-invite-to-world"), ElementsAre(R"({"username":"Alex"})"));
    // The client sent just state and joinable; detail and version are filled in as empty strings,
    // so the event has all four fields.
    EXPECT_THAT(payloads("mod-presence"), ElementsAre(R"({"state":"playing","detail":"","version":"","joinable":true})"));
}

}  // namespace
}  // namespace ruvo::social
