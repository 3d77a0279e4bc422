/*
 * Checks how JSON scene text and scene files become objects in an eng::Scene, and which error
 * lines come out when the data is wrong. The fixture puts two small behaviours into the global
 * registry beside the engine's own kinds, so the JSON can name them by their kind string. The
 * loading tests pass text or a path to the loader together with the fixture's scene, then look at
 * both the returned result and the scene. Two parameterised suites split bad input: mistakes
 * inside objects, where the rest still loads, and unusable documents, where nothing does. The last
 * fixture writes real files to its own folder to exercise includes and unreadable paths.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/engine_kinds.h"
#include "engine/scene/loader.h"
#include "engine/scene/registry.h"

namespace {

namespace fs = std::filesystem;

// Has one field for each of five value types, with defaults that are not zero or empty, so a test
// can tell a field the loader left alone from one it overwrote with a blank value.
struct Mover : eng::ComponentOf<Mover, eng::Behaviour> {
  static constexpr const char* kKind = "Mover";
  float Speed = 2.5f;
  int Count = 3;
  bool Loop = true;
  std::string Label = "start";
  eng::Vec2 Dir{1, 0};
  // Counts calls of Created(), so a test can tell exactly one call from none or two. It is left
  // out of Describe and so is no data field.
  int created = 0;
  // Fields go to the visitor by reference, which lets a loader write them through the same call
  // that another visitor uses only to list names. The strings are the JSON keys and must match in
  // case.
  void Describe(eng::FieldVisitor& v) override {
    v.Field("Speed", Speed);
    v.Field("Count", Count);
    v.Field("Loop", Loop);
    v.Field("Label", Label);
    v.Field("Dir", Dir);
  }
  void Created() override { created++; }
};

struct Marker : eng::ComponentOf<Marker, eng::Behaviour> {
  static constexpr const char* kKind = "Marker";
};

class SceneLoader : public testing::Test {
 protected:
  // Runs before each test against one global registry, so the same kinds are added again whenever
  // several tests share a process. Add has to accept a kind it already holds.
  void SetUp() override {
    eng::RegisterEngineComponents(eng::ComponentRegistry::Global());
    eng::ComponentRegistry::Global().Add<Mover>();
    eng::ComponentRegistry::Global().Add<Marker>();
  }
  eng::LogCapture log_;
  // GoogleTest builds a new fixture for each test, so lookups by name and object counts never see
  // objects from another test.
  eng::Scene scene_;
};

TEST_F(SceneLoader, MakesObjectsWithTransformsFieldsAndDefaults) {
  auto r = eng::LoadSceneText(R"({"version":1,"objects":[
    {"name":"Root","position":[1,2],"rotation":-90,"scale":[2,3],"z":4,
     "components":[{"type":"Mover","Speed":7,"Label":"go"}],
     "children":[{"name":"Kid","active":false,"components":[{"type":"Mover"},{"type":"Marker"}]},
                 {"name":"Shot","template":true}]},
    {"name":"Second"}]})",
                              scene_, "scene.json");
  // Stops the test here on failure, since the lines below index into the roots. The message checks
  // for an empty list before it takes the first error.
  ASSERT_TRUE(r.Ok()) << (r.errors.empty() ? "" : r.errors[0]);
  ASSERT_EQ(r.roots.size(), 2u);
  eng::Object* root = r.roots[0];
  EXPECT_EQ(root->Name(), "Root");
  EXPECT_EQ(root->LocalPosition(), eng::Vec2(1, 2));
  // The angle is read back in positive degrees: -90 + 360 = 270.
  EXPECT_FLOAT_EQ(root->LocalRotation(), 270);
  EXPECT_EQ(root->LocalScale(), eng::Vec2(2, 3));
  EXPECT_FLOAT_EQ(root->Z(), 4);
  auto* m = root->Get<Mover>();
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->Speed, 7);
  EXPECT_EQ(m->Label, "go");
  EXPECT_EQ(m->Count, 3);  // not in the data: the default stays
  EXPECT_TRUE(m->Loop);
  EXPECT_EQ(m->Dir, eng::Vec2(1, 0));
  EXPECT_EQ(m->created, 1);

  // Kid is both nested and inactive, so this also shows that Find looks below the roots and does
  // not skip inactive objects.
  eng::Object* kid = scene_.Find("Kid");
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(kid->Parent(), root);
  EXPECT_FALSE(kid->ActiveSelf());
  EXPECT_EQ(kid->Get<Mover>()->created, 1);  // created even while inactive
  EXPECT_NE(kid->Get<Marker>(), nullptr);
  EXPECT_TRUE(scene_.Find("Shot")->IsTemplate());
  EXPECT_EQ(r.roots[1]->Name(), "Second");
}

struct BadCase {
  const char* name;
  // Borrowed pointer: the text must outlive the test run, which is why the cases point into
  // file-level strings.
  const char* objects;  // the "objects" list
  // Compared as a whole list, so the wording, the number and the order of the errors all count.
  std::vector<std::string> errors;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in its output instead
// of a dump of the struct.
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class SceneLoaderErrors : public SceneLoader, public testing::WithParamInterface<BadCase> {};

TEST_P(SceneLoaderErrors, NameFileObjectAndFieldAndLoadTheRest) {
  const BadCase& c = GetParam();
  std::string text = std::string(R"({"version":1,"objects":)") + c.objects + "}";
  auto r = eng::LoadSceneText(text, scene_, "scene.json");
  // Stays true despite the errors: it tells that the document could be used, not that all of it
  // was right.
  EXPECT_TRUE(r.read);
  EXPECT_EQ(r.errors, c.errors);
  for (auto& e : c.errors) EXPECT_TRUE(log_.Has(eng::LogLevel::Error, e)) << e;
  // The well-formed neighbour always loads, with its field set.
  eng::Object* ok = scene_.Find("Fine");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(ok->Get<Mover>(), nullptr);
  EXPECT_EQ(ok->Get<Mover>()->Count, 9);
}

// Count is 9 because the default is 3, so finding the object is not enough: its field must have
// been set from the data.
const char* kFine = R"({"name":"Fine","components":[{"type":"Mover","Count":9}]})";

// The bad object comes first, so the loader must get past it to reach the good one. This order
// also makes it number 1 in messages that count objects.
std::string With(const char* bad) {
  return std::string("[") + bad + "," + kFine + "]";
}

const std::string kWrongType =
    With(R"({"name":"Player","components":[{"type":"Mover","Speed":"fast","Count":1}]})");
const std::string kUnknownField =
    With(R"({"name":"Player","components":[{"type":"Mover","Sped":1}]})");
// The hint has to bridge an underscore as well as case: 'sorting_layer' leads to 'SortingLayer'. A
// plain misspelling such as 'Sped' in the case above gets no hint.
const std::string kOtherCase = With(
    R"({"name":"Player","components":[{"type":"SpriteRenderer","sorting_layer":"UI","Order":2},)"
    R"({"type":"Mover","speed":1,"Count":1}]})");
const std::string kUnknownKind =
    With(R"({"name":"Player","components":[{"type":"ztNope"},{"type":"Marker"}]})");
// The expected errors list 'active' before 'position', although the text has them the other way
// round. The same holds for 'children' and 'colour' below, so error order does not follow the
// order in the text.
const std::string kNested =
    With(R"({"name":"Root","children":[{"name":"Child","position":[1],"active":1}]})");
// With no name or type to quote, the messages fall back to positions counted from 1.
const std::string kNoName = With(R"({"components":[{"Speed":1}]})");
const std::string kUnknownKey = With(R"({"name":"Player","colour":"red","children":{}})");

INSTANTIATE_TEST_SUITE_P(
    Scene, SceneLoaderErrors,
    testing::Values(
        BadCase{"wrong_type",
                kWrongType.c_str(),
                {"scene.json: object 'Player': component 'Mover': field 'Speed': expected a "
                 "number"}},
        BadCase{"unknown_field",
                kUnknownField.c_str(),
                {"scene.json: object 'Player': component 'Mover': unknown field 'Sped'"}},
        BadCase{"field_in_another_case",
                kOtherCase.c_str(),
                {"scene.json: object 'Player': component 'SpriteRenderer': unknown field "
                 "'sorting_layer' (did you mean 'SortingLayer'?)",
                 "scene.json: object 'Player': component 'Mover': unknown field 'speed' (did "
                 "you mean 'Speed'?)"}},
        BadCase{"unknown_kind",
                kUnknownKind.c_str(),
                {"scene.json: object 'Player': unknown component kind 'ztNope'"}},
        BadCase{"nested_object_path",
                kNested.c_str(),
                {"scene.json: object 'Root/Child': 'active': expected true or false",
                 "scene.json: object 'Root/Child': 'position': expected [x, y]"}},
        BadCase{"missing_name_and_type",
                kNoName.c_str(),
                {"scene.json: object #1: 'name': expected a text",
                 "scene.json: object #1: component #1: 'type': expected a component kind"}},
        BadCase{"unknown_object_key",
                kUnknownKey.c_str(),
                {"scene.json: object 'Player': 'children': expected a list of objects",
                 "scene.json: object 'Player': unknown key 'colour'"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A bad value costs only its own field: Speed keeps its default of 2.5 while Count still gets 5.
TEST_F(SceneLoader, KeepsTheGoodFieldsOfAComponentWithABadOne) {
  auto r = eng::LoadSceneText(
      R"({"version":1,"objects":[{"name":"P","components":[{"type":"Mover","Speed":"x","Count":5}]}]})",
      scene_, "scene.json");
  ASSERT_EQ(r.errors.size(), 1u);
  auto* m = scene_.Find("P")->Get<Mover>();
  EXPECT_EQ(m->Count, 5);
  EXPECT_FLOAT_EQ(m->Speed, 2.5f);
}

// Lists the field names a component describes.
struct FieldNames : eng::FieldVisitor {
  std::vector<std::string> names;
  // The value is ignored in these overloads; only the name is copied, so the list does not depend
  // on the component staying alive.
  void Field(const char* n, int&) override { names.emplace_back(n); }
  void Field(const char* n, float&) override { names.emplace_back(n); }
  void Field(const char* n, bool&) override { names.emplace_back(n); }
  void Field(const char* n, std::string&) override { names.emplace_back(n); }
  void Field(const char* n, eng::Vec2&) override { names.emplace_back(n); }
  void Field(const char* n, eng::Color&) override { names.emplace_back(n); }
  void Field(const char* n, std::vector<std::string>&) override { names.emplace_back(n); }
  void Field(const char* n, nlohmann::json&) override { names.emplace_back(n); }
};

// Scene data uses one case for every field: CamelCase.
TEST_F(SceneLoader, EveryRegisteredFieldIsCamelCase) {
  // Walks whatever the registry holds, so a newly registered engine kind is checked without
  // touching this test.
  for (const auto& kind : eng::ComponentRegistry::Global().Kinds()) {
    FieldNames f;
    eng::ComponentRegistry::Global().Make(kind)->Describe(f);
    // 'SortingLayer' passes, while 'sorting_layer' fails on both its first letter and its
    // underscore. The cast is needed because isupper is undefined for negative char values.
    for (const auto& n : f.names)
      EXPECT_TRUE(!n.empty() && std::isupper(static_cast<unsigned char>(n[0])) &&
                  n.find('_') == std::string::npos)
          << kind << "." << n;
  }
}

TEST_F(SceneLoader, SetsEngineFieldsByTheirCamelCaseNames) {
  auto r = eng::LoadSceneText(
      R"({"version":1,"objects":[{"name":"P","components":[{"type":"SpriteRenderer",)"
      R"("SortingLayer":"UI","Order":4,"FlipX":true,"PixelsPerUnit":40}]}]})",
      scene_, "scene.json");
  EXPECT_TRUE(r.errors.empty());
  auto* s = scene_.Find("P")->Get<eng::SpriteRenderer>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->SortingLayer(), "UI");
  EXPECT_EQ(s->Order(), 4);
  EXPECT_TRUE(s->flip_x);
}

struct FatalCase {
  const char* name;
  const char* text;
  // Only the start is compared, because the text after "not valid JSON: " is left open here.
  const char* error_start;
};

void PrintTo(const FatalCase& c, std::ostream* os) {
  *os << c.name;
}

class SceneLoaderFatal : public SceneLoader, public testing::WithParamInterface<FatalCase> {};

TEST_P(SceneLoaderFatal, LoadsNothing) {
  auto r = eng::LoadSceneText(GetParam().text, scene_, "scene.json");
  EXPECT_FALSE(r.read);
  ASSERT_EQ(r.errors.size(), 1u);
  // rfind with position 0 can match only at the very start, so this is a starts-with test.
  EXPECT_EQ(r.errors[0].rfind(GetParam().error_start, 0), 0u) << r.errors[0];
  // The version cases carry a well-formed object 'A', so a count of zero shows that a wrong
  // version keeps even good objects out.
  EXPECT_EQ(scene_.ObjectCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Scene, SceneLoaderFatal,
    testing::Values(FatalCase{"not_json", R"({"version":1,"objects":[)",
                              "scene.json: not valid JSON: "},
                    FatalCase{"not_an_object", "[1,2]", "scene.json: expected an object"},
                    FatalCase{"wrong_version", R"({"version":2,"objects":[{"name":"A"}]})",
                              "scene.json: 'version': expected 1"},
                    FatalCase{"no_version", R"({"objects":[{"name":"A"}]})",
                              "scene.json: 'version': expected 1"}),
    [](const auto& info) { return std::string(info.param.name); });

class SceneFiles : public SceneLoader {
 protected:
  // Hides the base SetUp, so it must call it, or Mover and Marker might not be registered.
  void SetUp() override {
    SceneLoader::SetUp();
    // Process id plus test name keeps parallel runs and different tests out of each other's files.
    dir_ =
        fs::temp_directory_path() / ("tt_scene_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run may have left under the same name, for instance if it ended
    // before TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "panels");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream closes at the end of its statement, so the text is in the file before the
  // loader opens it. The target folder must already exist.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

// menu.json names "button.json" without a folder although both lie in panels, so include paths are
// taken from the including file's folder, not from the main file's.
TEST_F(SceneFiles, IncludePlacesTheOtherFilesObjectsHere) {
  Write("panels/menu.json", R"({"version":1,"objects":[
    {"name":"Menu","active":false,"children":[{"name":"BU_00001"}]},
    {"include":"button.json"}]})");
  Write("panels/button.json", R"({"version":1,"objects":[
    {"name":"Extra","components":[{"type":"Mover","Speed":"bad"}]}]})");
  std::string main = Write("game.json", R"({"version":1,"objects":[
    {"name":"UI","children":[{"include":"panels/menu.json"},{"name":"After"}]}]})");
  auto r = eng::LoadSceneFile(main, scene_);
  EXPECT_TRUE(r.read);
  ASSERT_EQ(r.roots.size(), 1u);
  eng::Object* ui = r.roots[0];
  // Menu and Extra come through two levels of include and After from the main file: all three sit
  // directly under UI, in the order of the include entries, with no extra object for a file.
  ASSERT_EQ(ui->Children().size(), 3u);
  EXPECT_EQ(ui->Children()[0]->Name(), "Menu");
  EXPECT_FALSE(ui->Children()[0]->ActiveSelf());
  EXPECT_EQ(ui->Children()[0]->Children()[0]->Name(), "BU_00001");
  EXPECT_EQ(ui->Children()[1]->Name(), "Extra");
  EXPECT_EQ(ui->Children()[2]->Name(), "After");
  // Errors inside an included file name that file.
  ASSERT_EQ(r.errors.size(), 1u);
  // The file is the innermost one, but the object path starts at UI, which stands in the main
  // file.
  EXPECT_EQ(r.errors[0], (dir_ / "panels" / "button.json").string() +
                             ": object 'UI/Extra': component 'Mover': field 'Speed': expected "
                             "a number");
}

// The include with the extra 'name' key is reported yet still followed, as 'L' shows. Inside
// loop.json only the entry that leads back to itself is dropped.
TEST_F(SceneFiles, IncludeProblemsAreReportedAndSkipped) {
  Write("loop.json", R"({"version":1,"objects":[{"name":"L"},{"include":"loop.json"}]})");
  std::string main = Write("game.json", R"({"version":1,"objects":[
    {"include":"missing.json"},{"include":"loop.json","name":"x"},{"name":"Kept"}]})");
  auto r = eng::LoadSceneFile(main, scene_);
  EXPECT_TRUE(r.read);
  std::vector<std::string> want{
      main + ": include 'missing.json': cannot read " + (dir_ / "missing.json").string(),
      main + ": include 'loop.json': unknown key 'name'",
      (dir_ / "loop.json").string() + ": include 'loop.json': includes itself"};
  EXPECT_EQ(r.errors, want);
  EXPECT_NE(scene_.Find("L"), nullptr);
  EXPECT_NE(scene_.Find("Kept"), nullptr);
}

// A missing include leaves read true, but a missing main file makes it false, and the message has
// no include part.
TEST_F(SceneFiles, UnreadableFileLoadsNothingAndSaysWhich) {
  std::string path = (dir_ / "nope.json").string();
  auto r = eng::LoadSceneFile(path, scene_);
  EXPECT_FALSE(r.read);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], path + ": cannot read the scene file");
  EXPECT_EQ(scene_.ObjectCount(), 0u);
}

}  // namespace
