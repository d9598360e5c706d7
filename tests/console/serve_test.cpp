// Metrics, and the page in a browser.
#include "console_process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace rk {
namespace {

namespace fs = std::filesystem;

constexpr char kPrompt[] = "rk-console> ";
constexpr char kFarm[] =
    "cluster add shop --address 10.0.0.10\nport add shop 80\n"
    "server add shop 80 web1 --weight 2\nserver add shop 80 'odd \"name\" \\'\n"
    "server down shop 80 web1\nrule add shop 80 all --type always\nrule server add shop 80 all web1\n"
    "port cps shop 80 7\n";

// --- Asking ----------------------------------------------------------------------------------------------------------

int connectTo(const char *address, int port) {
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &at.sin_addr);
    if (connect(connection, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        close(connection);
        return -1;
    }
    return connection;
}

// The whole answer to a request; empty when there is none.
std::string ask(const char *address, int port, const std::string &request) {
    const int connection = connectTo(address, port);
    if (connection < 0)
        return "";
    EXPECT_EQ(write(connection, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    std::string answer;
    char piece[4096];
    for (ssize_t length = read(connection, piece, sizeof piece); length > 0;
         length = read(connection, piece, sizeof piece))
        answer.append(piece, static_cast<std::size_t>(length));
    close(connection);
    return answer;
}

std::string get(int port, const std::string &path, const std::string &headers = "", const char *method = "GET") {
    return ask("127.0.0.1", port,
               std::string(method) + " " + path + " HTTP/1.1\r\nHost: here\r\nConnection: close\r\n" + headers +
                   "\r\n");
}

std::string bodyOf(const std::string &answer) {
    const std::size_t gap = answer.find("\r\n\r\n");
    return gap == std::string::npos ? "" : answer.substr(gap + 4);
}

// Reads on until the console says where it listens; returns the port.
int portOf(TerminalSession &session, std::size_t from = 0) {
    const std::string head = "http://127.0.0.1:";
    EXPECT_TRUE(waitFor(session, head, from) && waitFor(session, "/\r\n", session.seen.find(head, from)))
        << session.seen;
    return std::atoi(session.seen.c_str() + session.seen.find(head, from) + head.size());
}

// A console that serves: a script whose last line does.
TerminalSession openServing(const std::string &farm, const std::string &options = "",
                            const std::vector<std::string> &environment = {}) {
    const std::string file = makeFolder() + "/farm.rk";
    std::ofstream(file) << farm << "serve --listen 127.0.0.1:0 " << options << "\n";
    ConsoleInput input{{"--script", file}, "", {"TERM=xterm", "PAGER="}};
    input.environment.insert(input.environment.end(), environment.begin(), environment.end());
    return openTerminal(input);
}

void interrupt(TerminalSession &session) {
    type(session, "\x03");
    EXPECT_EQ(closeTerminal(session), 0) << session.seen;
}

// --- OpenMetrics, strictly
// --------------------------------------------------------------------------------------------

// Takes a text of OpenMetrics apart: samples by name and labels. Each family is described before its samples, which are
// together, and only there; counters end with _total; labels are escaped; the end is marked.
std::map<std::string, double> parseOpenMetrics(const std::string &text) {
    // A sample of one family must not look like one of another.
    const std::regex reserved(".*_(total|created|count|sum|bucket|info|gcount|gsum)"),
        type("# TYPE ([a-z_][a-z0-9_]*) (gauge|counter)"), help("# HELP ([a-z_][a-z0-9_]*) [^\\\\]+"),
        sample(R"(([a-z_][a-z0-9_]*)(\{[a-z]+="([^"\\]|\\["\\n])*"(,[a-z]+="([^"\\]|\\["\\n])*")*\})? (-?[0-9]+))");
    std::map<std::string, double> samples;
    std::set<std::string> families;
    std::string family, kind;
    const std::vector<std::string> lines = linesOf(text);
    EXPECT_TRUE(!lines.empty() && lines.back() == "# EOF" && text.ends_with("\n")) << text;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        std::smatch match;
        if (std::regex_match(lines[i], match, type)) {
            family = match[1];
            kind = match[2];
            EXPECT_TRUE(families.insert(family).second) << "again: " << lines[i];
            EXPECT_FALSE(std::regex_match(family, reserved)) << lines[i];
        } else if (std::regex_match(lines[i], match, help)) {
            EXPECT_EQ(match[1], family) << lines[i];
        } else if (std::regex_match(lines[i], match, sample)) {
            EXPECT_EQ(match[1], family + (kind == "counter" ? "_total" : "")) << lines[i];
            EXPECT_TRUE(kind == "gauge" || std::stod(match[6]) >= 0) << lines[i];
            EXPECT_TRUE(samples.emplace(match[1].str() + match[2].str(), std::stod(match[6])).second) << lines[i];
        } else {
            ADD_FAILURE() << "not OpenMetrics: " << lines[i];
        }
    }
    return samples;
}

TEST(Metrics, AreOpenMetrics) {
    const ConsoleRun run = runScript(std::string(kFarm) + "metrics --open\n");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::map<std::string, double> samples = parseOpenMetrics(run.out.substr(run.out.find("# TYPE")));
    const std::map<std::string, double> expected = {
        {"rk_executor_up", 1},
        {"rk_executor_clusters", 1},
        {"rk_cluster_ports{cluster=\"shop\"}", 1},
        {"rk_port_servers{cluster=\"shop\",port=\"80\"}", 2},
        {"rk_port_servers_down{cluster=\"shop\",port=\"80\"}", 1},
        {"rk_port_connections_per_second{cluster=\"shop\",port=\"80\"}", 7},
        {"rk_server_up{cluster=\"shop\",port=\"80\",server=\"web1\"}", 0},
        {"rk_server_weight{cluster=\"shop\",port=\"80\",server=\"web1\"}", 0},
        {"rk_server_saved_weight{cluster=\"shop\",port=\"80\",server=\"web1\"}", 2},
        {R"(rk_server_up{cluster="shop",port="80",server="odd \"name\" \\"})", 1},
        {R"(rk_server_weight{cluster="shop",port="80",server="odd \"name\" \\"})", 10},
        {"rk_server_connections_total{cluster=\"shop\",port=\"80\",server=\"web1\"}", 0},
        {"rk_rule_servers{cluster=\"shop\",port=\"80\",rule=\"all\"}", 1},
        {"rk_rule_fired_total{cluster=\"shop\",port=\"80\",rule=\"all\"}", 0},
    };
    for (const auto &[name, value] : expected) {
        ASSERT_TRUE(samples.contains(name)) << name << " in " << run.out;
        EXPECT_EQ(samples.at(name), value) << name;
    }
}

TEST(Metrics, ExecutorThatDoesNotAnswerIsToldAlone) {
    const ConsoleRun run = runScript("system user stop\nmetrics --open\n");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(parseOpenMetrics(run.out.substr(run.out.find("# TYPE"))),
              (std::map<std::string, double>{{"rk_executor_up", 0}}));
}

TEST(Metrics, PromtoolTakesThem) {
    if (!fs::exists("/usr/bin/promtool"))
        GTEST_SKIP() << "there is no promtool here (Debian package prometheus)";
    const std::string file = makeFolder() + "/metrics";
    const ConsoleRun run = runScript(std::string(kFarm) + "metrics\n");
    std::ofstream(file) << run.out.substr(run.out.find("# TYPE"));
    EXPECT_EQ(std::system(("/usr/bin/promtool check metrics < " + file).c_str()), 0);
}

// The dashboard asks for metrics that there are.
TEST(Metrics, DashboardAsksForWhatThereIs) {
    const ConsoleRun run = runScript(std::string(kFarm) + "metrics --open\n");
    const std::string dashboard = readFile(DASHBOARD);
    const std::regex name("rk_[a-z_]+");
    int asked = 0;
    for (std::sregex_iterator at(dashboard.begin(), dashboard.end(), name), end; at != end; ++at, ++asked)
        EXPECT_TRUE(run.out.find("\n" + at->str() + "{") != std::string::npos ||
                    run.out.find("\n" + at->str() + " ") != std::string::npos)
            << at->str();
    EXPECT_GE(asked, 10);
}

// --- The server
// -------------------------------------------------------------------------------------------------------

// Who asks gets the form that it says it takes: OpenMetrics, with the same samples, or the older one.
void expectMetricsAsAccepted(int port) {
    struct Row {
        const char *accept;
        bool isOpen;
    };
    const Row rows[] = {
        {"", false},
        {"Accept: */*\r\n", false},
        {"Accept: text/plain;version=0.0.4\r\n", false},
        {"Accept: application/openmetrics-text\r\n", true},
        {"Accept: Application/OpenMetrics-Text; version=1.0.0\r\n", true},
        {"Accept: application/openmetrics-text;version=1.0.0;q=0.5,application/openmetrics-text;version=0.0.1;q=0.4,"
         "text/plain;version=0.0.4;q=0.3,*/*;q=0.2\r\n",
         true},
        {"Accept: application/openmetrics-text;q=0.2, text/plain;q=0.9\r\n", true},
        {"Accept: text/plain\r\nAccept: application/openmetrics-text\r\n", true},
        {"Accept: application/openmetrics-text;q=0, text/plain\r\n", false},
        {"Accept: application/openmetrics-text; q=0.000, text/plain\r\n", false},
        {"Accept: application/openmetrics-text-of-another-kind\r\n", false},
    };
    for (const Row &row : rows) {
        const std::string answer = get(port, "/metrics", row.accept), body = bodyOf(answer);
        const char *type = row.isOpen ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
                                      : "text/plain; version=0.0.4; charset=utf-8";
        EXPECT_TRUE(answer.find("\nContent-type: " + std::string(type) + "\r\n") != std::string::npos ||
                    answer.find("\nContent-Type: " + std::string(type) + "\r\n") != std::string::npos)
            << row.accept << answer;
        // The family of a counter is named without _total in the one form and with it in the other.
        EXPECT_EQ(body.ends_with("\n# EOF\n"), row.isOpen) << row.accept;
        EXPECT_EQ(body.find("# TYPE rk_rule_fired counter\n") != std::string::npos, row.isOpen) << row.accept;
        EXPECT_EQ(body.find("# TYPE rk_rule_fired_total counter\n") != std::string::npos, !row.isOpen) << row.accept;
        if (row.isOpen) {
            EXPECT_EQ(parseOpenMetrics(body).at("rk_executor_up"), 1);
        }
    }
}

TEST(Serve, AnswersForThePageAndForMonitoring) {
    TerminalSession session = openServing(kFarm);
    const int port = portOf(session);
    const std::string page = get(port, "/");
    EXPECT_EQ(page.find("HTTP/1.1 200 "), 0U) << page;
    EXPECT_NE(page.find(": default-src 'self'"), std::string::npos) << page;
    EXPECT_NE(page.find("<script src=\"page.js\"></script>"), std::string::npos) << page;
    EXPECT_EQ(get(port, "/page.js").find("HTTP/1.1 200 "), 0U);
    EXPECT_EQ(get(port, "/page.css").find("HTTP/1.1 200 "), 0U);
    EXPECT_EQ(bodyOf(get(port, "/", "", "HEAD")), "");

    const std::string farm = bodyOf(get(port, "/farm.json"));
    EXPECT_NE(
        farm.find("{\"kind\":\"server\",\"cluster\":\"shop\",\"port\":\"80\",\"name\":\"web1\",\"state\":\"down\","
                  "\"weight\":0,\"active\":0,\"connections\":0,"),
        std::string::npos)
        << farm;
    EXPECT_NE(farm.find("\"name\":\"all\",\"state\":\"1 server\","), std::string::npos) << farm;
    expectMetricsAsAccepted(port);
    EXPECT_EQ(get(port, "/", "", "POST").find("HTTP/1.1 405 "), 0U);
    EXPECT_EQ(get(port, "/../../etc/passwd").find("HTTP/1.1 404 "), 0U);
    EXPECT_EQ(get(port, "/cluster").find("HTTP/1.1 404 "), 0U);
    interrupt(session);
}

TEST(Serve, OthersWantAToken) {
    const std::string token = makeFolder() + "/token";
    std::ofstream(token) << "secret token\n";
    TerminalSession session = openServing(kFarm, "--token-file " + token);
    const int port = portOf(session);
    for (const char *path : {"/", "/metrics", "/farm.json", "/page.js", "/nothing"}) {
        EXPECT_EQ(get(port, path).find("HTTP/1.1 401 "), 0U) << path;
        EXPECT_EQ(get(port, path, "Authorization: Bearer secret\r\n").find("HTTP/1.1 401 "), 0U) << path;
    }
    EXPECT_EQ(get(port, "/metrics", "Authorization: Bearer secret token\r\n").find("HTTP/1.1 200 "), 0U);
    // "anyone:secret token", and what is no such pair
    EXPECT_EQ(get(port, "/", "Authorization: Basic YW55b25lOnNlY3JldCB0b2tlbg==\r\n").find("HTTP/1.1 200 "), 0U);
    EXPECT_EQ(get(port, "/", "Authorization: Basic ???\r\n").find("HTTP/1.1 401 "), 0U);
    interrupt(session);
}

TEST(Serve, RefusesWhatWouldBeOpenToOthers) {
    const std::string folder = makeFolder();
    std::ofstream(folder + "/short") << "short\n";
    const ConsoleRun run =
        runScript("serve --listen 0.0.0.0:0\nserve --listen 127.0.0.1\nserve --listen 127.0.0.1:70000\n"
                  "serve --token-file " +
                      folder + "/short\nserve --token-file " + folder + "/none\n",
                  {"--keep-going"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        linesOf(run.err),
        (std::vector<std::string>{
            "line 1: serve: --listen: others could ask at 0.0.0.0:0: give a --token-file, or listen on 127.0.0.1",
            "line 2: serve: --listen: '127.0.0.1' is not of the form ADDRESS:PORT",
            "line 3: serve: --listen: '127.0.0.1:70000' is not of the form ADDRESS:PORT",
            "line 4: serve: --token-file: the token in the first line of " + folder + "/short is shorter than 8 bytes",
            "line 5: serve: --token-file: " + folder + "/none cannot be read: there is no such file",
        }));
}

// Each command takes a while; who asks meanwhile waits, and one thread makes all calls.
TEST(Serve, SlowExecutorDelaysAnswersAndBreaksNone) {
    const std::string folder = makeFolder();
    fs::copy(LIBRARY_FILE, folder);
    fs::copy(WATCHING_UEXC_FILE, folder);
    TerminalSession session = openServing("cluster add shop --address 10.0.0.10\n", "",
                                          {"RK_LIBRARY_PATH=" + folder, "RK_WATCH=" + folder + "/watch"});
    const int port = portOf(session);
    std::atomic<int> right = 0;
    std::vector<std::thread> askers;
    for (int asker = 0; asker < 12; ++asker)
        askers.emplace_back([port, asker, &right] {
            const std::string answer = get(port, asker % 2 == 0 ? "/metrics" : "/farm.json");
            const bool isWhole = answer.starts_with("HTTP/1.1 200 ") && answer.find("shop") != std::string::npos;
            right += isWhole ? 1 : 0;
        });
    for (std::thread &asker : askers)
        asker.join();
    EXPECT_EQ(right, 12);
    interrupt(session);
    std::set<std::string> threads;
    for (const std::string &line : linesOf(readFile(folder + "/watch"))) {
        threads.insert(line.substr(0, line.find(' ')));
        EXPECT_EQ(line.find("beside another"), std::string::npos) << line;
    }
    EXPECT_EQ(threads.size(), 1U);
}

TEST(Serve, TerminationEndsItInOrder) {
    const std::string log = makeFolder() + "/log";
    TerminalSession session = openServing("log level 1\n");
    portOf(session);
    kill(session.process, SIGTERM);
    EXPECT_EQ(closeTerminal(session), 128 + SIGTERM) << session.seen;
    EXPECT_EQ(session.seen.find("Exception"), std::string::npos) << session.seen;
}

// --- The page in a browser
// -------------------------------------------------------------------------------------------

constexpr char kBrowser[] = "/usr/bin/chromium";
constexpr char kChart[] = "/usr/share/javascript/chart.js/chart.min.js";

// What has the focus, and whether that can be seen.
constexpr char kFocused[] = "(document.activeElement.textContent || document.activeElement.id) + ' ' + "
                            "getComputedStyle(document.activeElement).outlineStyle + ' ' + "
                            "getComputedStyle(document.activeElement).outlineWidth";
// Names as the table has them.
constexpr char kNames[] = "[...document.querySelectorAll('#farm .name')].map((cell) => cell.textContent).join()";
constexpr char kSorted[] = "[...document.querySelectorAll('[aria-sort]')].map((heading) => heading.textContent + ' ' + "
                           "heading.getAttribute('aria-sort') + ' ' + "
                           "getComputedStyle(heading.firstChild, '::after').content).join()";
// The page has asked again since, and drawn its table anew.
constexpr char kDrawnAgain[] = "wait (window.before = window.before || rates.get('').length) < rates.get('').length\n"
                               "print (window.before = 0)\n";

std::string print(const char *expression) {
    return std::string("print ") + expression + "\n";
}

std::string press(const char *key, int times = 1) {
    std::string steps;
    for (int i = 0; i < times; ++i)
        steps += std::string("key ") + key + "\n";
    return steps;
}

// Opens the page of a farm, goes these steps on it (DriveBrowser.java), and returns what they print.
std::vector<std::string> browse(const std::string &steps) {
    TerminalSession session = openServing(kFarm);
    const std::string folder = makeFolder();
    std::ofstream(folder + "/steps") << "open http://127.0.0.1:" << portOf(session)
                                     << "/\nwait rates.has('') && rates.get('').length > 1\n"
                                     << steps;
    const std::string driver = std::string("timeout 300 " BROWSER_DRIVER " ") + kBrowser + " " + folder + " < " +
                               folder + "/steps > " + folder + "/printed 2> " + folder + "/failure";
    EXPECT_EQ(std::system(driver.c_str()), 0) << readFile(folder + "/failure") << readFile(folder + "/errors");
    interrupt(session);
    return linesOf(readFile(folder + "/printed"));
}

TEST(Serve, PageIsUsedWithKeysInABrowser) {
    if (!fs::exists(kBrowser))
        GTEST_SKIP() << "there is no Chromium here (Debian package chromium)";
    std::string steps = print("document.getElementById('summary').textContent") +
                        print("document.getElementById('failure').hidden") +
                        print("document.querySelector('td.down').textContent");
    std::vector<std::string> expected = {"1 cluster, 2 servers, 1 down, 0 active connections", "true", "down"};

    // The focus goes from the filter over the headings to the names, and can be seen everywhere.
    for (const char *element : {"filter", "Name", "State", "Weight", "Active", "Connections", "Per second", "shop",
                                "80", "web1", "odd \"name\" \\", "rule all"}) {
        steps += press("Tab") + print(kFocused);
        expected.push_back(std::string(element) + " solid 2px");
    }
    // A name is chosen by a key, and keeps the focus when the table is drawn anew.
    steps += press("Enter") + kDrawnAgain + print(kFocused) +
             print("document.activeElement.getAttribute('aria-pressed')") +
             print("document.getElementById('plot-title').textContent") + press("Space") +
             print("document.activeElement.getAttribute('aria-pressed')");
    for (const char *line : {"0", "rule all solid 2px", "true", "shop 80 all: connections per second", "false"})
        expected.emplace_back(line);

    // Sorted by weight: from the highest, from the lowest, and as the farm is.
    steps += "print document.querySelectorAll('th button')[2].focus()\n";
    expected.emplace_back("undefined");
    for (const char *key : {"Enter", "Space", "Enter"})
        steps += press(key) + print(kSorted) + print(kNames);
    const std::string farm = R"(shop,80,web1,odd "name" \,rule all)";
    for (const char *line : {"Weight descending \" \xE2\x96\xBC\"", R"(odd "name" \,web1,shop,80,rule all)",
                             "Weight ascending \" \xE2\x96\xB2\"", R"(shop,80,rule all,web1,odd "name" \)",
                             "Weight descending \" \xE2\x96\xBC\"", R"(odd "name" \,web1,shop,80,rule all)"})
        expected.emplace_back(line);
    // The name's heading: from A on, from the end, and as the farm is.
    steps += "print document.querySelectorAll('th button')[0].focus()\n";
    expected.emplace_back("undefined");
    steps += press("Enter") + print("document.querySelector('[aria-sort]').getAttribute('aria-sort')") +
             press("Enter") + print("document.querySelector('[aria-sort]').getAttribute('aria-sort')") +
             press("Enter") + print(kSorted) + print(kNames);
    for (const std::string &line : {std::string("ascending"), std::string("descending"), std::string(), farm})
        expected.push_back(line);

    // Filtered by what is typed, by name and by state; Escape shows all.
    steps += "print document.getElementById('filter').focus()\ntype WEB\n" + print(kNames) +
             print("document.getElementById('shown').textContent") + kDrawnAgain + print(kNames) + press("Escape") +
             "type down\n" + print(kNames) + press("Escape") + print(kNames);
    for (const std::string &line : {std::string("undefined"), std::string("web1"), std::string("1 of 5"),
                                    std::string("0"), std::string("web1"), std::string("web1"), farm})
        expected.push_back(line);
    EXPECT_EQ(browse(steps), expected);
}

// Pixels of the plot that have the colour of its line, within what smooth edges make of it, and others that are drawn.
constexpr char kPixels[] = R"js((() => {
  const canvas = document.getElementById('chart');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const colour = getComputedStyle(document.documentElement).getPropertyValue('--accent').trim();
  const wanted = [1, 3, 5].map((at) => parseInt(colour.substr(at, 2), 16));
  let line = 0, drawn = 0;
  for (let at = 0; at < data.length; at += 4) {
    drawn += data[at + 3] > 0 ? 1 : 0;
    line += data[at + 3] > 200 && wanted.every((value, part) => Math.abs(data[at + part] - value) < 24) ? 1 : 0;
  }
  return colour + ' ' + (line > canvas.width / 2) + ' ' + (drawn > 2 * line);
})())js";

std::string pixels() {
    std::string line = kPixels;
    std::replace(line.begin(), line.end(), '\n', ' ');
    return print(line.c_str());
}

// The plot is drawn by the Chart.js that is installed: its line goes over the plot, and scales stand around it.
TEST(Serve, PlotIsDrawn) {
    if (!fs::exists(kBrowser))
        GTEST_SKIP() << "there is no Chromium here (Debian package chromium)";
    if (!fs::exists(kChart))
        GTEST_SKIP() << "there is no Chart.js here (Debian package libjs-chart.js)";
    const std::string hidden = print("document.getElementById('no-chart').hidden");
    const std::string steps = pixels() + hidden + "dark\n" + kDrawnAgain + pixels() +
                              "block *chart.js\nprint location.reload()\n"
                              "wait typeof Chart === 'undefined' && rates.has('')\n" +
                              hidden + pixels();
    EXPECT_EQ(browse(steps), (std::vector<std::string>{"#0b63c5 true true", "true", "0", "#7ab4ff true true",
                                                       "undefined", "false", "#7ab4ff false false"}));
}

// --- A farm that forwards
// ---------------------------------------------------------------------------------------------

// A web server on an address of this machine: it answers every request, until the program ends.
int startWebServer(const char *address) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, address, &at.sin_addr);
    socklen_t length = sizeof at;
    if (bind(listener, reinterpret_cast<sockaddr *>(&at), length) != 0 || listen(listener, 16) != 0)
        return -1;
    getsockname(listener, reinterpret_cast<sockaddr *>(&at), &length);
    std::thread([listener] {
        for (int client = accept(listener, nullptr, nullptr); client >= 0;
             client = accept(listener, nullptr, nullptr)) {
            char request[1024];
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nhi\n";
            if (read(client, request, sizeof request) > 0)
                (void)!write(client, answer.data(), answer.size());
            close(client);
        }
    }).detach();
    return ntohs(at.sin_port);
}

// The figures of page, metrics and live view are the requests that were sent.
TEST(Serve, FiguresAgreeWithRequests) {
    if (!fs::exists("/usr/sbin/haproxy"))
        GTEST_SKIP() << "without HAProxy nothing is forwarded";
    constexpr int kRequests = 12;
    const int one = startWebServer("127.0.78.21"), two = startWebServer("127.0.78.22");
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    // A port that is free here, and so at the cluster's address too.
    const int shop = startWebServer("127.0.78.11");
    const std::string number = std::to_string(shop), folder = makeFolder();
    std::ofstream(folder + "/farm.rk") << "cluster add shop --address 127.0.78.10\nport add shop " << number
                                       << " --type tcp --method nat\nserver add shop " << number
                                       << " web1 --weight 1 --listener 127.0.78.21,map-port=" << one
                                       << "\nserver add shop " << number
                                       << " web2 --weight 1 --listener 127.0.78.22,map-port=" << two << "\n";
    TerminalSession session = openTerminal({{"--forward", "proxy", "--script", folder + "/farm.rk", "--interactive"},
                                            "",
                                            {"TERM=xterm", "NO_COLOR=1", "JDK_JAVA_OPTIONS=-Duser.home=" + folder}},
                                           80);
    ASSERT_TRUE(waitFor(session, kPrompt)) << session.seen;
    const std::size_t before = session.seen.size();
    type(session, "serve --listen 127.0.0.1:0\r");
    const int port = portOf(session, before);
    int answered = 0;
    for (int request = 0; request < kRequests; ++request)
        answered += ask("127.0.78.10", shop, "GET / HTTP/1.0\r\n\r\n").find("200 OK") != std::string::npos ? 1 : 0;
    ASSERT_EQ(answered, kRequests) << session.seen;

    // HAProxy counts a connection when it has ended, which may be a moment after the answer: whoever asks later sees
    // it.
    std::map<std::string, double> samples;
    const auto total = [&](const std::string &server) {
        return samples["rk_server_connections_total{cluster=\"shop\",port=\"" + number + "\",server=\"" + server +
                       "\"}"];
    };
    for (int attempt = 0; attempt < 50 && total("web1") + total("web2") < kRequests; ++attempt) {
        samples = parseOpenMetrics(bodyOf(get(port, "/metrics", "Accept: application/openmetrics-text\r\n")));
        usleep(100'000);
    }
    EXPECT_EQ(total("web1") + total("web2"), kRequests);
    EXPECT_EQ(total("web1"), kRequests / 2);
    const std::string farm = bodyOf(get(port, "/farm.json"));
    const std::string half = std::to_string(kRequests / 2);
    for (const std::string server : {"web1", "web2"})
        EXPECT_NE(farm.find("\"name\":\"" + server +
                            "\",\"state\":\"up\",\"weight\":1,\"active\":0,\"connections\":" + half + ","),
                  std::string::npos)
            << farm;
    std::size_t at = session.seen.size();
    type(session, "\x03");
    ASSERT_TRUE(waitFor(session, kPrompt, at)) << session.seen;
    at = session.seen.size();
    type(session, "top\r");
    ASSERT_TRUE(waitFor(session, "    web2                 up             1      0         " + half, at))
        << session.seen;
    EXPECT_NE(session.seen.find("    web1                 up             1      0         " + half, at),
              std::string::npos)
        << session.seen;
    type(session, "q");
    endInput(session);
    EXPECT_EQ(closeTerminal(session), 0) << session.seen;
}

} // namespace
} // namespace rk
