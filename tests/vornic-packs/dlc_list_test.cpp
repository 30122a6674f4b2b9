/*
 * Tests for the DLC list side: building the public list address for a modpack, cleaning the
 * candidate API bases, reading remote entries leniently, turning an installed state and a server
 * version into an item state, merging remote and local entries, fetching over fallback bases from
 * fake HTTP servers, and reading the local state files. The `parse` helper feeds JSON array text
 * into `parse_remote_dlc_entries`. The `Api` fixture sets up two fake servers and one client, and
 * `fetch` asks the first base and then the second. The local-state tests build real folders under
 * a temporary directory and read them back.
 */
#include "vornic-packs/dlc/dlc_list.h"

#include <gtest/gtest.h>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "vornic-core/url_policy.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::FakeHttpServer;
using fakes::FakeResponse;

// Parses the text as one JSON value and hands its array items to `parse_remote_dlc_entries`. Every
// caller here passes an array literal.
std::vector<RemoteDlcEntry> parse(std::string_view text) {
  auto v = core::json::parse(text);
  EXPECT_TRUE(v) << text;
  return parse_remote_dlc_entries(v->items());
}

// The id goes in as one percent-encoded path segment after the base. "/api" is added only when the
// base lacks it: ".../api" gives ".../api/modpacks/...", while ".../v2" gives
// ".../v2/api/modpacks/...". In "local:My Pack?x#y", the colon, space, '?' and '#' become %3A,
// %20, %3F and %23. In "../admin" the slash becomes %2F, so ".." never stands as a segment of its
// own. "a..b", '~' and UTF-8 bytes stay one segment, and '*', '!', 0x01 and 0x7F are encoded.
TEST(DlcApi, RequestUrls) {
  struct Case {
    std::string base;
    std::string modpack;
    std::string url;
  };
  std::vector<Case> cases = {
      {"https://api.example.invalid/api", "pack-1", "https://api.example.invalid/api/modpacks/pack-1/dlcs/public"},
      {"http://localhost:4000", "pack-1", "http://localhost:4000/api/modpacks/pack-1/dlcs/public"},
      {"https://h.invalid/v2", "7", "https://h.invalid/v2/api/modpacks/7/dlcs/public"},
      {"https://h.invalid/api", "local:My Pack?x#y", "https://h.invalid/api/modpacks/local%3AMy%20Pack%3Fx%23y/dlcs/public"},
      {"https://h.invalid/api", "../admin", "https://h.invalid/api/modpacks/..%2Fadmin/dlcs/public"},
      {"https://h.invalid/api", "a..b", "https://h.invalid/api/modpacks/a..b/dlcs/public"},
      {"https://h.invalid/api", "模组", "https://h.invalid/api/modpacks/%E6%A8%A1%E7%BB%84/dlcs/public"},
      {"https://h.invalid/api", "a~b*c!\x01\x7F", "https://h.invalid/api/modpacks/a~b%2Ac%21%01%7F/dlcs/public"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dlc_list_url(c.base, c.modpack), c.url) << c.modpack;
    // What is requested is the normalised address: the id must stay one segment there too.
    auto requested = core::validate_request_url(c.url);
    ASSERT_TRUE(requested) << c.url;
    EXPECT_EQ(requested->href(), c.url) << c.modpack;
  }
}

TEST(DlcApi, BasesAreTrimmedAndDeduplicated) {
  struct Case {
    std::vector<std::string> candidates;
    std::vector<std::string> bases;
  };
  std::vector<Case> cases = {
      {{"  https://a.invalid/api/ ", "https://b.invalid/api"}, {"https://a.invalid/api", "https://b.invalid/api"}},
      {{"https://b.invalid/api//", "https://b.invalid/api"}, {"https://b.invalid/api"}},
      {{"", " / ", "https://b.invalid/api"}, {"https://b.invalid/api"}},
  };
  for (const Case& c : cases) EXPECT_EQ(dlc_api_bases(c.candidates), c.bases);
}

// The id comes from "dlc_id" or "id", trimmed; the name falls back to the id; the version comes
// from a latest-version object, a bare latest_version string, or the first of "versions". With
// latest_version present but null, the camelCase object's "9" is not taken and the first listed
// version, "3", is. The entry's own url and sha256 win over the version's file and sha256, and the
// sha keeps its case ("AB"). A version's sha256 is used when the entry has none.
TEST(DlcApi, LenientReading) {
  struct Case {
    std::string element;
    std::string id, name, version, url;
    std::optional<std::string> sha;
  };
  std::vector<Case> cases = {
      {R"({"dlc_id":" extra ","title":"Extra","latestVersion":{"id":"2.0","link":"https://d.invalid/e.zip"}})",
       "extra", "Extra", "2.0", "https://d.invalid/e.zip", {}},
      {R"({"id":"a","latest_version":"1.5"})", "a", "a", "1.5", "", {}},
      {R"({"id":"a","versions":[{"version":"3"},{"version":"4"}]})", "a", "a", "3", "", {}},
      {R"({"id":"a","latest_version":null,"latestVersion":{"version":"9"},"versions":[{"version":"3"}]})", "a", "a",
       "3", "", {}},
      {R"({"id":"a","url":"https://own.invalid","sha256":"AB","latest_version":{"version":"1","file":"https://v.invalid","sha256":"cd"}})",
       "a", "a", "1", "https://own.invalid", "AB"},
      {R"({"id":"a","latest_version":{"sha256":"cd"}})", "a", "a", "", "", "cd"},
      // Every documented key, as the web API sends it.
      {fakes::launcher_dlc({"full", "Full", "1.2", "https://d.invalid/f.zip", "ef"}).dump(), "full", "Full", "1.2",
       "https://d.invalid/f.zip", "ef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    auto entries = parse("[" + c.element + "]");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, c.id);
    EXPECT_EQ(entries[0].name, c.name);
    EXPECT_EQ(entries[0].version, c.version);
    EXPECT_EQ(entries[0].download_url, c.url);
    EXPECT_EQ(entries[0].sha256, c.sha);
  }
  // A non-string id, a blank dlc_id, and elements that are not objects are all passed over rather
  // than failing the whole list.
  EXPECT_TRUE(parse(R"([{"id":42},{"dlc_id":"  "},"text",null,[1]])").empty());
}

// For an enabled DLC, the server version is compared trimmed with the installed "1.0". " 1.0 " and
// an empty server version give installed, while "1.1" and "1.0-A" give update_available. A
// disabled DLC is "disabled" whatever the server says, and no state at all is not_installed.
TEST(DlcApi, StateRules) {
  struct Case {
    bool enabled;
    std::string server;
    std::string state;
  };
  std::vector<Case> cases = {
      {true, " 1.0 ", "installed"}, {true, "1.1", "update_available"}, {true, "", "installed"},
      {true, "1.0-A", "update_available"}, {false, "1.0", "disabled"}, {false, "1.1", "disabled"},
      {false, "", "disabled"},
  };
  for (const Case& c : cases) {
    InstalledDlcState s{1, "x", "X", "1.0", c.enabled, 0, std::nullopt, {}};
    EXPECT_EQ(dlc_item_state(&s, c.server), c.state) << c.enabled << " '" << c.server << "'";
  }
  EXPECT_EQ(dlc_item_state(nullptr, "1.0"), "not_installed");
}

// Ordering is by the name's bytes, so "Banana" (0x42) comes before "apple" (0x61). Equal names
// keep the remote order a1, a2, with the local-only "gone" after them. b's remote "2" against its
// local "1" gives update_available, with the installed version taken from the local state. The
// local-only entry keeps its local state and carries a note that the server did not return it.
TEST(DlcApi, MergeSortsByNameBytesAndKeepsLocalOnlyEntries) {
  std::vector<RemoteDlcEntry> remote = {{"a1", "apple", "1", "", {}, {}, {}, {}},
                                        {"b", "Banana", "2", "", {}, {}, {}, {}},
                                        {"a2", "apple", "1", "", {}, {}, {}, {}}};
  std::vector<InstalledDlcState> local = {{1, "b", "Banana", "1", true, 0, std::nullopt, {}},
                                          {1, "gone", "apple", "3", false, 0, std::nullopt, {}}};
  auto items = merge_dlc_items(remote, local);
  std::vector<std::string> order;
  for (const auto& i : items) order.push_back(i.id);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a1", "a2", "gone"}));
  EXPECT_EQ(items[0].state, "update_available");
  EXPECT_EQ(items[0].installed_version, "1");
  EXPECT_EQ(items[1].state, "not_installed");
  EXPECT_FALSE(items[1].enabled);
  EXPECT_EQ(items[3].state, "disabled");
  EXPECT_EQ(items[3].last_error, "服务端未返回该 DLC，已按本地记录展示");
  // For a not-installed item, to_json writes installed_version and last_error as JSON null, not as
  // empty strings.
  auto j = to_json(items[1]);
  EXPECT_TRUE(j["installed_version"].is_null());
  EXPECT_TRUE(j["last_error"].is_null());
}

// Two fake servers on different loopback hosts act as the first and second base. The first base
// has "/api" spelled out and the second is bare, so both resolve to kPath for "pack-1".
struct Api {
  FakeHttpServer first;
  FakeHttpServer second{"127.0.0.2"};
  core::HttpClient client{dlc_list_client_settings()};
  static constexpr const char* kPath = "/api/modpacks/pack-1/dlcs/public";
  Result<std::vector<RemoteDlcEntry>> fetch() {
    std::vector<std::string> bases = {first.base_url() + "/api", second.base_url()};
    return fetch_remote_dlcs(client, bases, "pack-1");
  }
};

// A 503 from the first base does not end the fetch: the second answers, its entry is returned, and
// its request carries the DLC User-Agent.
TEST(DlcApi, ABaseThatFailsGivesWayToTheNext) {
  Api api;
  api.first.route(Api::kPath, fakes::status_only(503, "busy"));
  api.second.route(Api::kPath, FakeResponse(200, fakes::launcher_dlc_list({{"x", "X", "1.0", "https://cdn.example.invalid/x.zip",
                                                                             std::string(64, 'a')}})));
  auto r = api.fetch();
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(api.second.requests()[0].header("User-Agent"), "Quenvar/0.1.0 (DLC)");
}

// Only an HTTP error status passes the fetch on to the next base. A 200 whose body fails to parse,
// breaks off, or passes the size cap ends it at once, so the second base is never asked. When
// every base fails, the message gives the last status and its body trimmed (" broken " becomes
// "broken"), cut to kDlcErrorBodyCap bytes. Only the capped case is compared whole, because the
// other messages end in parser or transport detail.
TEST(DlcApi, Failures) {
  struct Case {
    std::string name;
    FakeResponse first;
    std::optional<FakeResponse> second;  // none: the second base refuses connections
    std::string error;
    bool second_asked;
  };
  FakeResponse truncated(200, R"([{"id":"a"},{"id":"b"}])");
  // The fake server stops after 5 bytes of the body, so the failure comes from reading, not from
  // parsing.
  truncated.truncate_after = 5;
  std::vector<Case> cases = {
      {"not json", FakeResponse(200, "<html>"), FakeResponse(200, "[]"), "解析 DLC 接口响应失败: ", false},
      {"both fail", fakes::status_only(404, "  nope  "), fakes::status_only(500, " broken "),
       "DLC 接口返回 HTTP 500 Internal Server Error：broken", true},
      {"capped body", fakes::status_only(404), fakes::status_only(500, std::string(100000, 'x')),
       "DLC 接口返回 HTTP 500 Internal Server Error：" + std::string(kDlcErrorBodyCap, 'x'), true},
      {"body broken off", truncated, FakeResponse(200, "[]"), "读取 DLC 响应失败: reading the response from ", false},
      {"body past the cap", FakeResponse(200, std::string(core::kDefaultMaxDocumentBytes + 1, ' ')),
       FakeResponse(200, "[]"), "读取 DLC 响应失败: Response body exceeds limit: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Api api;
    api.first.route(Api::kPath, c.first);
    if (c.second) api.second.route(Api::kPath, *c.second);
    auto r = api.fetch();
    ASSERT_FALSE(r);
    if (c.name == "capped body") {
      EXPECT_EQ(r.error().message, c.error);
    } else {
      EXPECT_TRUE(r.error().message.starts_with(c.error)) << r.error().message;
    }
    EXPECT_EQ(api.second.request_count(Api::kPath) > 0, c.second_asked);
  }
}

// With both servers stopped, the message names the last address tried exactly once and drops the
// transport's own "request to" lead-in. An empty base list gives a fixed message, and the id ".."
// is refused before any request is made.
TEST(DlcApi, UnreachableBasesReportTheLastAddress) {
  Api api;
  std::string dead = api.second.base_url();
  api.second.stop();
  api.first.stop();
  auto r = api.fetch();
  ASSERT_FALSE(r);
  const std::string url = dead + Api::kPath;
  EXPECT_TRUE(r.error().message.starts_with("请求 DLC 接口失败 " + url + ": ")) << r.error().message;
  // The address once: the transport's own lead-in, which names it again, is left out.
  EXPECT_EQ(r.error().message.find(url, r.error().message.find(url) + 1), std::string::npos) << r.error().message;
  EXPECT_EQ(r.error().message.find("request to"), std::string::npos) << r.error().message;
  EXPECT_EQ(fetch_remote_dlcs(api.client, {}, "x").error().message, "读取 DLC 列表失败");
  std::vector<std::string> bases = {api.first.base_url()};
  EXPECT_EQ(fetch_remote_dlcs(api.client, bases, "..").error().message, "整合包 ID 无效: ..");
}

// A top-level array or an object's "dlcs" array is read. Any other object key, an empty list, or a
// bare number is a successful empty list, and a success never moves on to the second base.
TEST(DlcApi, BodyShapes) {
  struct Case {
    std::string body;
    std::size_t count;
  };
  std::vector<Case> cases = {{R"([{"id":"a"},{"id":"b"}])", 2}, {R"({"dlcs":[{"id":"a"}]})", 1},
                             {R"({"items":[{"id":"a"}]})", 0}, {R"({"dlcs":[]})", 0}, {"7", 0}};
  for (const Case& c : cases) {
    Api api;
    api.first.route(Api::kPath, FakeResponse(200, c.body));
    auto r = api.fetch();
    ASSERT_TRUE(r) << c.body;
    EXPECT_EQ(r->size(), c.count) << c.body;
    EXPECT_EQ(api.second.request_count(Api::kPath), 0u);
  }
}

TEST(DlcLocalStates, PassesOverStrayEntriesAndRefusesBrokenStates) {
  fakes::ScopedTempDir dir;
  // A missing DLC root is read as an empty list, not as an error.
  EXPECT_TRUE(read_local_dlc_states(dir.path())->empty());
  InstalledDlcState s{1, "extra", "Extra", "1.0", true, 5, std::nullopt, {{"mods/a.jar", "ab"}}};
  ASSERT_TRUE(write_dlc_state(dir.path(), s));
  // A folder whose state file is missing (also one a removal took away while the list read)
  // counts as not installed, and so do a folder and a link named "state.json".
  fs::create_directories(dlc_root(dir.path()) / "no-state");
  fs::create_directories(dlc_root(dir.path()) / "folder-state" / "state.json");
  fs::create_directories(dlc_root(dir.path()) / "linked-state");
  // The link leads to a valid state file, so it is left out for being a link, not for what it
  // holds.
  fs::create_symlink(dlc_state_dir(dir.path(), "extra") / "state.json",
                     dlc_root(dir.path()) / "linked-state" / "state.json");
  fakes::write_file(dlc_root(dir.path()) / "loose.txt", "x");
  auto states = read_local_dlc_states(dir.path());
  ASSERT_TRUE(states) << states.error().message;
  ASSERT_EQ(states->size(), 1u);
  EXPECT_EQ((*states)[0].files[0].path, "mods/a.jar");

  // This state lacks installed_at. A malformed state fails the whole read with the parse error
  // naming the missing field, unlike the stray entries above, which are only passed over.
  fakes::write_file(dlc_state_dir(dir.path(), "bad") / "state.json",
                    R"({"format_version":1,"dlc_id":"bad","name":"B","version":"1","enabled":true})");
  auto broken = read_local_dlc_states(dir.path());
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message.starts_with("解析 DLC 状态文件失败: ")) << broken.error().message;
  EXPECT_NE(broken.error().message.find("installed_at"), std::string::npos);
}

// A DLC root reached through a link lists states kept outside the instance: refused, naming the
// link, whether ".quenvar" or the root itself is linked.
TEST(DlcLocalStates, ALinkedDlcRootIsRefusedNamingIt) {
  // The state is written first, then the linked folder is moved outside and a link to it is left
  // in its place. The error must name whichever level is linked.
  for (const std::string linked : {".quenvar", ".quenvar/dlc"}) {
    fakes::ScopedTempDir dir;
    const fs::path instance = dir.path() / "instance";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(instance / linked);
    InstalledDlcState s{1, "extra", "Extra", "1.0", true, 5, std::nullopt, {{"mods/a.jar", "ab"}}};
    ASSERT_TRUE(write_dlc_state(instance, s));
    fs::rename(instance / linked, outside);
    fs::create_symlink(outside, instance / linked);
    auto states = read_local_dlc_states(instance);
    ASSERT_FALSE(states) << linked;
    EXPECT_TRUE(states.error().message.starts_with("DLC 数据位置是符号链接，已拒绝操作: ")) << states.error().message;
    EXPECT_NE(states.error().message.find(linked), std::string::npos) << states.error().message;
  }
}

// The list holds no lock: a removal that takes a state file, its folder or the whole DLC root away
// after the root was listed and before the file is read leaves what it took out of the list, and
// the list still answers.
TEST(DlcLocalStates, WhatARemovalTakesBetweenTheListingAndTheReadIsPassedOver) {
  struct Case {
    std::string name;
    std::function<fs::path(const fs::path& instance)> removed;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"the state file", [](const fs::path& i) { return dlc_state_dir(i, "a") / "state.json"; }, {"b"}},
      {"the DLC's folder", [](const fs::path& i) { return dlc_state_dir(i, "a"); }, {"b"}},
      {"the whole DLC root", [](const fs::path& i) { return dlc_root(i); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir dir;
    for (const char* id : {"a", "b"}) {
      ASSERT_TRUE(write_dlc_state(dir.path(), {1, id, id, "1.0", true, 5, std::nullopt, {}}));
    }
    const fs::path first = dlc_state_dir(dir.path(), "a") / "state.json";
    bool removed = false;
    // The hook is called with each state file's path before that file is read. Removing at that
    // moment stands in for a removal running alongside the list.
    auto states = read_local_dlc_states(dir.path(), [&](const fs::path& file) {
      if (file != first) return;
      fs::remove_all(c.removed(dir.path()));
      removed = true;
    });
    // The flag shows the hook really saw a's state file, so the passed-over result is not just the
    // list missing it.
    ASSERT_TRUE(removed);
    ASSERT_TRUE(states) << states.error().message;
    std::vector<std::string> ids;
    for (const InstalledDlcState& s : *states) ids.push_back(s.dlc_id);
    EXPECT_EQ(ids, c.listed);
  }
}

}  // namespace
}  // namespace vornic::packs
