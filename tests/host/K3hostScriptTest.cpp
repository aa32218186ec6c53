// k3host's scripts tell the truth: a passing line checked what it says, and a
// slip fails at once with one line on standard error that says what to fix.
// Every case runs k3host itself (the cases of a test side by side), with the
// echo module where the module's own behaviour does not matter.
#include "EchoModuleSend.h"
#include "K3hostRun.h"
#include "support/HostHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using echomodule::sendSpec;
using k3test::K3hostProcess;
using k3test::K3hostRun;

namespace {

// One k3host run and what it must give. A case uses either script or input: a filled input makes
// run() pass --interactive and leave the script out. The defaults on args and input let most cases
// name only the first three fields.
struct Case {
    std::string script;
    int status;
    // Compared as a whole list in order, so an empty list demands that no failure is reported, and
    // an extra line fails the case as much as a missing one.
    std::vector<std::string> failures;  // the run's "error: ..." and "expectation failed: ..." lines
    std::vector<std::string> args = {};
    std::string input = {};             // standard input, for --interactive
};

// The harness is told not to start a host of its own, since each case starts k3host as a child.
// The tests here use it only for the paths of their scripts and outputs.
struct K3hostScriptTest : ::testing::Test {
    k3test::HostHarness h{[] {
        k3test::HarnessOptions o;
        o.start = false;
        return o;
    }()};

    // The lines of standard error that report a failed line.
    static std::vector<std::string> failures(const std::string& err) {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start of the line, so a line that merely
        // quotes such words further in is not counted.
        for (const std::string& line : k3test::linesOf(err))
            if (line.rfind("error: ", 0) == 0 || line.rfind("expectation failed: ", 0) == 0) out.push_back(line);
        return out;
    }

    // Runs every case at once, each as a script of its own; returns the runs in order.
    std::vector<K3hostRun> run(const std::vector<Case>& cases, const std::vector<std::string>& common) {
        // K3hostProcess cannot be copied, so each one sits behind a pointer. Its destructor waits
        // as well, so no child is left behind if a later step throws.
        std::vector<std::unique_ptr<K3hostProcess>> processes;
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string name = h.path("case" + std::to_string(i));
            // The stream is a temporary that closes at the end of this statement. The text is
            // therefore on disk before the child, started further down, opens the file.
            std::ofstream(name + ".k3s") << cases[i].script;
            // The order is the common options, then the case's own, then the script or
            // --interactive.
            std::vector<std::string> args = common;
            args.insert(args.end(), cases[i].args.begin(), cases[i].args.end());
            std::string input;
            // With no input the name stays empty, and K3hostProcess then gives the child /dev/null
            // as standard input.
            if (!cases[i].input.empty()) {
                input = name + ".in";
                std::ofstream(input) << cases[i].input;
                args.push_back("--interactive");
            } else {
                args.insert(args.end(), {"--script", name + ".k3s"});
            }
            // The index in the name keeps the side-by-side runs apart: case 0 writes case0.out and
            // case0.out.err, case 1 writes case1.out and case1.out.err.
            processes.push_back(std::make_unique<K3hostProcess>(args, name + ".out",
                                                                std::string(K3_BINARY_DIR) + "/k3host", input));
        }
        std::vector<K3hostRun> runs;
        // The children are all running before the first wait, so failing expectations that each
        // take 3 s overlap instead of adding up. Waiting in start order keeps runs[i] matched to
        // cases[i].
        for (auto& p : processes) runs.push_back(p->wait());
        return runs;
    }

    // Expects the runs of these same cases in the same order, as run() returns them. The checks do
    // not stop at the first mismatch, so one pass reports on every case.
    void check(const std::vector<Case>& cases, const std::vector<K3hostRun>& runs) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].script + cases[i].input);
            EXPECT_EQ(runs[i].status, cases[i].status) << runs[i].err;
            // Only the failure lines are compared, so log lines on standard error do not matter
            // here. The full text is added to the message when the check fails.
            EXPECT_EQ(failures(runs[i].err), cases[i].failures) << runs[i].err;
            // Standard output holds the trace, never a failure.
            EXPECT_TRUE(failures(runs[i].out).empty()) << runs[i].out;
        }
    }

    // The echo module without the desktop service, for cases that test the script language and not
    // the module.
    std::vector<std::string> echo() const { return {"--bundle", k3test::echoModulePath(), "--service", "none"}; }
    // No --bundle, so k3host loads its default module. --service is also left at its default,
    // which the @wait-service lines depend on.
    std::vector<std::string> module() const { return {"--level", "error"}; }
};

const std::string kAlert =
    "ShowAlertWithList <AlertWithList><type>modal</type><heading>Sync stopped</heading><okText>Retry</okText>"
    "<cancelText>Later</cancelText><onActionMessage>OnSyncAlert</onActionMessage><context>ctx-42</context>"
    "<ActionReceiverClientInfo><id>K3Container_BL</id><version>1.0</version></ActionReceiverClientInfo>"
    "</AlertWithList>\n";

} // namespace

TEST_F(K3hostScriptTest, TheWindowBeginsAtTheLastLineThatDeliversOrMovesOrServesTheClock) {
    const std::string started = "@startup\n@wait-service\n@expect any.tsrc.app.StartedUp\n";
    const std::vector<Case> cases = {
        // The start-up's own broadcast is not seen again once the clock moved.
        {started + "@advance 1000\n@expect any.tsrc.app.StartedUp\n", 1,
         {"expectation failed: line 5: @expect any.tsrc.app.StartedUp: no record \"any.tsrc.app.StartedUp\" since "
          "line 4 (@advance) (waited 3 s)"}},
        {started + "@pump 10\n@expect LoadApplet\n", 1,
         {"expectation failed: line 5: @expect LoadApplet: no record \"LoadApplet\" since line 4 (@pump) (waited 3 s)"}},
        {started + "GetOSLocale\n@expect LoadApplet\n", 1,
         {"expectation failed: line 5: @expect LoadApplet: no record \"LoadApplet\" since line 4 (GetOSLocale) "
          "(waited 3 s)"}},
        // @wait-service waits for a start in the window, not for any start so far.
        {started + "@advance 1000\n@wait-service 300\n", 1,
         {"error: line 5: @wait-service 300: the desktop service reported no start since line 4 (@advance)"}},
        {"@startup\n@wait-service\n@expect any.tsrc.app.StartedUp\n@ping\n", 0, {}},
    };
    // These cases need the start-up broadcast and the service, so they run with the default module
    // and not with the echo module.
    check(cases, run(cases, module()));
}

TEST_F(K3hostScriptTest, ExpectChecksTheTargetAndThePayload) {
    const std::string sent = "Send " + sendSpec("Applet", "K3Container_BL", "TabClicked", "<data><index>3</index></data>") + "\n";
    // The same message name sent with logging off. An expectation still compares the real payload,
    // but a failure line must not quote it.
    const std::string secret =
        "Send " + sendSpec("Applet", "K3Container_BL", "TabClicked", "<data><code>s3cret</code></data>", false, false) + "\n";
    // This tail is added when the window holds a record of that name whose target or payload did
    // not fit. The window test above expects no tail, although its broadcast was recorded before
    // the window.
    const std::string lastSent = "; the last \"TabClicked\" went to K3Container_BL with the payload "
                                 "<data><index>3</index></data>";
    // A wrongly written @expect is reported as "error:" with the accepted form, not as a failed
    // expectation with a waiting time. The cases try an unknown key (from=), an empty to= and an
    // empty has=.
    const std::string form = ": @expect NAME [to=ID] [has=TEXT] expected";
    // has= looks for a part of the payload and not the whole: "<data><index>3" is found in
    // "<data><index>3</index></data>". When to= is given as well, both must fit the same record.
    const std::vector<Case> cases = {
        {sent + "@expect TabClicked to=K3Container_BL has=<index>3</index>\n", 0, {}},
        {sent + "@expect TabClicked has=<data><index>3\n", 0, {}},
        {sent + "@expect TabClicked to=K3Container_UICore\n", 1,
         {"expectation failed: line 2: @expect TabClicked to=K3Container_UICore: no record \"TabClicked\" to "
          "K3Container_UICore since line 1 (Send) (waited 3 s)" + lastSent}},
        {sent + "@expect TabClicked to=K3Container_BL has=<index>4</index>\n", 1,
         {"expectation failed: line 2: @expect TabClicked to=K3Container_BL has=<index>4</index>: no record "
          "\"TabClicked\" to K3Container_BL with \"<index>4</index>\" in its payload since line 1 (Send) (waited 3 s)" +
          lastSent}},
        // A payload sent with logging off is read, never shown.
        {secret + "@expect TabClicked has=<code>s3cret</code>\n", 0, {}},
        {secret + "@expect TabClicked has=<code>other</code>\n", 1,
         {"expectation failed: line 2: @expect TabClicked has=<code>other</code>: no record \"TabClicked\" with "
          "\"<code>other</code>\" in its payload since line 1 (Send) (waited 3 s); the last \"TabClicked\" went to "
          "K3Container_BL (its payload is not logged)"}},
        {sent + "@expect TabClicked from=K3Container_BL\n", 1, {"error: line 2: @expect TabClicked from=K3Container_BL" + form}},
        {sent + "@expect TabClicked to= has=x\n", 1, {"error: line 2: @expect TabClicked to= has=x" + form}},
        {sent + "@expect TabClicked has=\n", 1, {"error: line 2: @expect TabClicked has=" + form}},
    };
    // (The echo module's "Send" request itself carries the payload, so only the failure lines are checked.)
    check(cases, run(cases, echo()));
}

TEST_F(K3hostScriptTest, AFailedReplyExpectationSaysWhatTheTraceMasks) {
    // Echo replies with its own payload, so the reply holds a token value that the output has to
    // mask.
    const std::string echoed = "Echo <data><accessToken>abc</accessToken></data>\n";
    // The cases go from a reply that can be compared and shown, through one shown with its token
    // masked, to one that is not shown at all. In each failing case the line still names the
    // message whose reply was compared.
    const std::vector<Case> cases = {
        // The comparison is with the real reply: the secret is written out.
        {echoed + "@expect-reply <data><accessToken>abc</accessToken></data>\n", 0, {}},
        // Pasting the masked text back cannot pass, and the line says why.
        {echoed + "@expect-reply <data><accessToken>***</accessToken></data>\n", 1,
         {"expectation failed: line 2: @expect-reply <data><accessToken>***</accessToken></data>: the reply to "
          "\"Echo\" is <data><accessToken>***</accessToken></data> (token and password values are shown as \"***\"; "
          "the expectation compares the real reply, so write them out)"}},
        {"Echo x\n@expect-reply y\n", 1, {"expectation failed: line 2: @expect-reply y: the reply to \"Echo\" is x"}},
        // A record sent with logging off: its reply is not shown at all.
        {"GetUserProfileXml\n@expect-reply y\n", 1,
         {"expectation failed: line 2: @expect-reply y: the reply to \"GetUserProfileXml\" is another text, not "
          "shown: the record is sent with logging off"},
         {"--allow-unknown"}},
    };
    const auto runs = run(cases, echo());
    check(cases, runs);
    // This covers the passing run too: its script holds the real value twice, in the message and
    // in the expectation, and neither output stream may repeat it.
    for (const auto& r : runs) EXPECT_EQ((r.out + r.err).find("abc"), std::string::npos) << r.out << r.err;
}

TEST_F(K3hostScriptTest, SlipsFailAtOnceWithALineThatNamesTheFix) {
    // A witness line at the end of every case. "reply to Echo: after" in the output shows that the
    // run went on past the slip.
    const std::string after = "Echo after\n";
    const std::string noDialog = ": no dialog is open to answer (a dialog's answer goes right after the message that opens it)";
    std::vector<Case> cases;
    for (const char* answer : {"press Quit", "press 1", "type 0 text", "pick /tmp", "cancel", "close", "stop 1000"})
        cases.push_back({std::string(answer) + "\n" + after, 1, {"error: line 1: " + std::string(answer) + noDialog}});
    // A name close to a handled one gets that name as a suggestion. Zzyzx below is close to none,
    // so its line points to --list-messages instead.
    cases.push_back({"Qiut\n" + after, 1,
                     {"error: line 1: Qiut: the module does not handle \"Qiut\" (MethodNotFoundError): did you mean "
                      "\"Quit\"? (k3host --allow-unknown sends such a name on purpose)"}});
    cases.push_back({"Zzyzx\n" + after, 1,
                     {"error: line 1: Zzyzx: the module does not handle \"Zzyzx\" (MethodNotFoundError): k3host "
                      "--list-messages lists the names it handles (k3host --allow-unknown sends such a name on purpose)"}});
    // The same misspelt name is accepted with --allow-unknown: status 0 and no failure line.
    cases.push_back({"Qiut\n" + after, 0, {}, {"--allow-unknown"}});
    // A person at the terminal goes on after a slip; the exit status still tells.
    cases.push_back({"", 1,
                     {"error: line 1: Qiut: the module does not handle \"Qiut\" (MethodNotFoundError): did you mean "
                      "\"Quit\"? (k3host --allow-unknown sends such a name on purpose)"},
                     {},
                     "Qiut\n" + after});
    // The counterpart of the case before it: interactive input without a slip ends with status 0,
    // so the 1 above comes from the slip and not from the mode.
    cases.push_back({"", 0, {}, {}, after});
    const auto runs = run(cases, echo());
    check(cases, runs);
    for (size_t i = 0; i < cases.size(); ++i) {
        // Script and input are joined because one of them is empty in each case, so the trace
        // names whichever was used.
        SCOPED_TRACE(cases[i].script + cases[i].input);
        // A failed script line ends the run; --interactive and --allow-unknown go on.
        const bool goesOn = cases[i].status == 0 || !cases[i].input.empty();
        // Compared both ways, so a run that stops too early fails as well as one that goes on too
        // long. The misspelt name in a script gives false (status 1, no input); the same name
        // typed interactively gives true in spite of status 1.
        EXPECT_EQ(runs[i].out.find("reply to Echo: after") != std::string::npos, goesOn) << runs[i].out;
    }
}

TEST_F(K3hostScriptTest, AMalformedAnswerInADialogEndsTheRunThere) {
    const std::vector<Case> cases = {
        {kAlert + "type x\nGetOSLocale\n", 1,
         {"error: line 2: type x: expected press N, press TITLE, type N TEXT, pick PATH, cancel, close or stop CODE "
          "(k3host --help)"}},
        {kAlert + "press Later\n@expect-reply true\n@expect OnSyncAlertCancel to=K3Container_BL has=ctx-42\n", 0, {}},
    };
    const auto runs = run(cases, {"--level", "error", "--service", "none"});
    check(cases, runs);
    // The dialog was ended, not answered by the lines after the slip.
    EXPECT_EQ(runs[0].out.find("GetOSLocale"), std::string::npos) << runs[0].out;
}

TEST_F(K3hostScriptTest, HideRefusesANameTheModuleNeitherHandlesNorSends) {
    const std::string usage = "usage: k3host [options] (k3host --help lists them)\n";
    // Log comes first in the script so that hiding it has a line to remove from the trace.
    std::ofstream(h.path("script.k3s")) << "Log quiet\nEcho shown\n";
    // A refused option is not a failed script line: it gives status 2 and its text starts with
    // "k3host:". The whole of standard error is therefore compared, and not only what failures()
    // picks out.
    struct HideCase {
        std::string name;
        int status;
        std::string err;
    };
    const HideCase cases[] = {
        {"Qiut", 2, "k3host: --hide Qiut: the module neither handles nor sends a record of that name (did you mean Quit?)\n" + usage},
        {"NoSuchName", 2,
         "k3host: --hide NoSuchName: the module neither handles nor sends a record of that name (k3host "
         "--list-messages lists the names it handles)\n" + usage},
        {"Log", 0, ""},   // a name the echo module handles, in its own file
        {"Quit", 0, ""},  // a name of the module's table
    };
    // One run after the other, because they share out.txt. runK3host reads the file back before it
    // returns, and the next run truncates it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = echo();
        args.insert(args.end(), {"--script", h.path("script.k3s"), "--hide", c.name});
        const K3hostRun r = k3test::runK3host(args, h.path("out.txt"));
        EXPECT_EQ(r.status, c.status) << r.err;
        // On success the name, with a blank on each side, must not occur in the trace. The blanks
        // keep a longer word that contains the name from matching.
        if (c.status == 2) EXPECT_EQ(r.err, c.err);
        else EXPECT_EQ(r.out.find(" " + c.name + " "), std::string::npos) << r.out;
    }
}

TEST_F(K3hostScriptTest, TheJsonTraceIsOneObjectALineAndFailuresGoToStandardError) {
    const std::vector<Case> cases = {
        {kAlert + "press Later\n@screen\n@expect-reply false\n", 1,
         {"expectation failed: line 4: @expect-reply false: the reply to \"ShowAlertWithList\" is true"}},
    };
    const auto scripted = run(cases, {"--level", "error", "--service", "none", "--trace-format", "json"});
    check(cases, scripted);
    // Without a script k3host makes its default run, which ends by quitting. It serves as the
    // second sample for the checks below.
    const K3hostRun defaultRun = k3test::runK3host({"--level", "error", "--trace-format", "json"}, h.path("default.out"));
    ASSERT_EQ(defaultRun.status, 0) << defaultRun.err;

    for (const K3hostRun* r : {&scripted[0], &defaultRun}) {
        std::vector<Json::Value> objects;
        std::string bad;
        // Each line must parse, so a failure message or a log line that strayed onto standard
        // output would stop the test here.
        ASSERT_TRUE(k3test::jsonLines(r->out, objects, bad)) << "not JSON: " << bad;
        std::map<std::string, int> kinds;
        int records = 0;
        for (const Json::Value& o : objects) {
            // Indexing the map adds a missing kind with the count 0, so the checks below can also
            // ask for kinds that never came.
            ++kinds[o["kind"].asString()];
            if (o["kind"] == "record") ++records;
        }
        EXPECT_EQ(kinds["start"], 1);
        EXPECT_EQ(kinds["summary"], 1);
        EXPECT_EQ(kinds["screen"], 1);
        // The summary has to be the last line, since its totals cover the whole run.
        const Json::Value& summary = objects.back();
        ASSERT_EQ(summary["kind"], "summary");
        // The summary's two directions must add up to the record objects printed, so neither a
        // dropped nor a doubled record goes unnoticed.
        EXPECT_EQ(summary["toModule"].asInt() + summary["fromModule"].asInt(), records);
        for (const Json::Value& o : objects) {
            if (o["kind"] == "screen") {
                EXPECT_NE(o["text"].asString().find("Screen \"main\""), std::string::npos);
            }
            if (o["kind"] == "modal") {
                EXPECT_EQ(o["session"], "alert \"Sync stopped\"");
                EXPECT_EQ(o["answer"], "press Later");
                EXPECT_NE(o["screen"].asString().find("title=\"Later\""), std::string::npos);
            }
        }
        // The pointer tells which run this is: only the scripted one opens a dialog and answers
        // it, once.
        EXPECT_EQ(kinds["modal"], r == &scripted[0] ? 1 : 0);
        EXPECT_EQ(kinds["end"], r == &defaultRun ? 1 : 0);  // the quit ended the default run
    }
}

TEST_F(K3hostScriptTest, APasswordTypedIntoADialogIsEchoedMasked) {
    // The expectation spells out the password, so the run passes only if the module received the
    // real text. The masking may change what is shown but not what is typed.
    const std::string script =
        "ShowAuthenticationPrompt <message><url>https://files.example.com:8443/dav/x</url></message>\n"
        "type 0 ann\n"
        "type 1 hunter2\n"
        "press 0\n"
        "@expect-reply <?xml version=\"1.0\" encoding=\"UTF-8\"?> <data> <status>success</status> "
        "<username>ann</username> <password>hunter2</password> </data>\n";
    // The same script runs once with the text trace and once with the JSON trace, since both print
    // the answers.
    const std::vector<Case> cases = {{script, 0, {}}, {script, 0, {}, {"--trace-format", "json"}}};
    const auto runs = run(cases, {"--level", "error", "--service", "none"});
    check(cases, runs);
    for (const auto& r : runs) EXPECT_EQ((r.out + r.err).find("hunter2"), std::string::npos) << r.out << r.err;
    // Field 0 stays readable and field 1 is masked, so the masking follows the field and does not
    // apply to every typed answer.
    EXPECT_NE(runs[0].out.find("> type 0 ann\n"), std::string::npos) << runs[0].out;
    EXPECT_NE(runs[0].out.find("> type 1 ***\n"), std::string::npos) << runs[0].out;
    std::vector<Json::Value> objects;
    std::string bad;
    ASSERT_TRUE(k3test::jsonLines(runs[1].out, objects, bad)) << bad;
    std::vector<std::string> answers;
    for (const Json::Value& o : objects)
        if (o["kind"] == "modal") answers.push_back(o["answer"].asString());
    // One dialog gives one modal object for each answer line, in the order typed, with the same
    // mask as in the text trace.
    EXPECT_EQ(answers, (std::vector<std::string>{"type 0 ann", "type 1 ***", "press 0"}));
}

TEST_F(K3hostScriptTest, TheDefaultRunKeepsItsLinesWithinTheLimitAndFullShowsEverything) {
    const K3hostRun shortRun = k3test::runK3host({"--level", "error"}, h.path("short.out"));
    const K3hostRun fullRun = k3test::runK3host({"--level", "error", "--full"}, h.path("full.out"));
    const K3hostRun hidden = k3test::runK3host({"--level", "error", "--hide", "LocalizeData"}, h.path("hidden.out"));
    ASSERT_EQ(shortRun.status, 0) << shortRun.err;
    ASSERT_EQ(fullRun.status, 0) << fullRun.err;
    ASSERT_EQ(hidden.status, 0) << hidden.err;

    // Characters, not bytes: "…" is one.
    const auto characters = [](const std::string& line) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. The ellipsis is E2 80
        // A6: E2 counts, while 80 and A6 give 0x80 under the mask and do not, so n grows by 1.
        size_t n = 0;
        for (unsigned char c : line) n += (c & 0xC0) != 0x80;
        return n;
    };
    const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    const auto lookUps = [](const std::string& out) {
        return k3test::occurrences(out, " LocManager_CoreExt/1.0 LocalizeData ");
    };
    size_t longest = 0, folded = 0;
    for (const std::string& line : k3test::linesOf(shortRun.out)) {
        longest = std::max(longest, characters(line));
        // This holds for every line of the default output, not just for records.
        EXPECT_LE(characters(line), 400u) << line;
        // Addresses name the instance by its first 8 characters.
        const std::string address = line.substr(0, line.find(" payload: "));
        // Only the part before the payload is searched, since a payload may well contain a full
        // identifier. A line without " payload: " is searched whole, because substr then takes all
        // of it.
        EXPECT_FALSE(std::regex_search(address, guid)) << line;
        if (line.find(" LocalizeData ") != std::string::npos && line.find(" look-ups, all answered") != std::string::npos)
            ++folded;
    }
    // The start-up's look-ups come as one line, the quit's text as another.
    EXPECT_EQ(folded, 1u) << shortRun.out;
    // Two lines name the look-up: the folded one, which stands for 106, and the single one made at
    // the quit.
    EXPECT_EQ(lookUps(shortRun.out), 2u) << shortRun.out;
    EXPECT_NE(shortRun.out.find(": 106 look-ups, all answered (--full shows each): $$$/TSRC/PreferencesWindowTitle "
                                "\"Tessaro Preferences\""),
              std::string::npos)
        << shortRun.out;

    size_t fullLongest = 0;
    for (const std::string& line : k3test::linesOf(fullRun.out)) fullLongest = std::max(fullLongest, characters(line));
    // Shows that the limit of 400 is put to work: the same run has longer lines when nothing is
    // shortened.
    EXPECT_GT(fullLongest, 400u);
    // The 106 look-ups folded above plus the one at the quit, each on a line of its own.
    EXPECT_EQ(lookUps(fullRun.out), 107u);
    // With --full the complete identifier is shown, already in the output before the first
    // PreTSRCStartedUp.
    EXPECT_TRUE(std::regex_search(fullRun.out.substr(0, fullRun.out.find(" PreTSRCStartedUp ")), guid));
    // --hide removes the folded line as well as the single one.
    EXPECT_EQ(lookUps(hidden.out), 0u);
}
