// Data files as an adversary writes them: every loader answers with error lines naming
// the file, the object and the field, keeps the rest, and never aborts, overflows or
// allocates without bound.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/json_read.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/input/replay.h"
#include "engine/input/script.h"
#include "engine/loop/engine.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/scene/engine_kinds.h"
#include "engine/scene/registry.h"
#include "engine/scene/loader.h"
#include "engine/tilemap/map_loader.h"
#include "engine/tilemap/tiled.h"
#include "engine/ui/widget.h"

namespace {

// Puts all errors into one text, so a failed check can print them and a search can cover them
// without knowing which comes first.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// The same for captured log lines, whatever their level.
std::string LogText(const eng::LogCapture& cap) {
  std::string all;
  for (const auto& l : cap.Lines()) all += l.text + "\n";
  return all;
}

class HostileData : public testing::Test {
 protected:
  // Scene texts name their components by type, so the kinds must be registered before a test loads
  // one.
  void SetUp() override { eng::RegisterEngineComponents(eng::ComponentRegistry::Global()); }
  // Declared before the engine, so it is built first and destroyed last and also hears what the
  // engine logs while it starts and stops.
  eng::LogCapture cap_;
  eng::Engine engine_;
};

TEST_F(HostileData, SceneValuesOutOfRangeAreErrorLinesAndTheRestLoads) {
  // The values fail at different depths. 1e999 does not even fit a double, so the whole text is
  // refused, while 1e300 is a valid double that only the float field turns down. The version
  // 4294967297 is 2 to the 32nd plus 1: cut to 32 bits it would read as 1 and pass.
  struct Case {
    const char* name;
    const char* doc;
    const char* error;  // part of the one error line
    bool rest_loads;    // the object "Kept" is there
  } cases[] = {
      {"number past double range", R"({"version":1,"objects":[{"name":"A","z":1e999}]})",
       "scene.json: not valid JSON", false},
      {"position past float range",
       R"({"version":1,"objects":[{"name":"A","position":[1e300,0]},{"name":"Kept"}]})",
       "object 'A': 'position': expected [x, y]", true},
      {"rotation past float range",
       R"({"version":1,"objects":[{"name":"A","rotation":-1e39},{"name":"Kept"}]})",
       "object 'A': 'rotation': expected a number of magnitude at most 1e30", true},
      {"int field of 3e9",
       R"({"version":1,"objects":[{"name":"A","components":[{"type":"SpriteRenderer","Order":3000000000}]},{"name":"Kept"}]})",
       "component 'SpriteRenderer': field 'Order': expected a whole number", true},
      {"int field as a huge float",
       R"({"version":1,"objects":[{"name":"A","components":[{"type":"SpriteRenderer","Order":-1e300}]},{"name":"Kept"}]})",
       "field 'Order': expected a whole number", true},
      {"float field past float range",
       R"({"version":1,"objects":[{"name":"A","components":[{"type":"SpriteRenderer","PixelsPerUnit":1e300}]},{"name":"Kept"}]})",
       "field 'PixelsPerUnit': expected a number of magnitude at most 1e30", true},
      {"version past int range", R"({"version":4294967297,"objects":[]})", "'version': expected 1",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each case, so a "Kept" from an earlier one cannot make a later check pass.
    eng::Scene scene;
    auto r = eng::LoadSceneText(c.doc, scene, "scene.json");
    // Exactly one line is wanted: a refused value must not set off further errors. It has to be an
    // ASSERT because errors[0] is read next.
    ASSERT_EQ(r.errors.size(), 1u) << Joined(r.errors);
    EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << r.errors[0];
    // A bad field costs only that field and its neighbours still load; a bad document or version
    // loads nothing.
    EXPECT_EQ(scene.Find("Kept") != nullptr, c.rest_loads);
  }
}

// 20,000 levels of children overflowed the stack; the nesting is bounded with a line.
TEST_F(HostileData, DeepSceneTreesAreCutWithAnErrorLine) {
  // Two separate limits are reached. Each level adds an object and an array, so 60 levels make 122
  // with the outer pair, which passes the JSON limit of 128 and meets the scene's own limit of 48.
  // The 20000 levels are stopped by the JSON limit first.
  struct Case {
    int levels;
    const char* error;
  } cases[] = {{20000, "nested deeper than 128 levels"},
               {60, "'children': nested deeper than 48 levels, left out"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    std::string doc = R"({"version":1,"objects":[)";
    // All levels are opened here and closed in the next loop, so the text is valid JSON and only
    // its depth is at fault.
    for (int i = 0; i < c.levels; i++) doc += R"({"name":"n","children":[)";
    for (int i = 0; i < c.levels; i++) doc += "]}";
    doc += "]}";
    eng::Scene scene;
    auto r = eng::LoadSceneText(doc, scene, "deep.json");
    ASSERT_EQ(r.errors.size(), 1u) << Joined(r.errors);
    EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << r.errors[0];
  }
}

TEST_F(HostileData, WidgetsOverTheSizeLimitAreRefused) {
  eng::Scene scene;
  auto r = eng::LoadSceneText(
      R"({"version":1,"objects":[{"name":"P","components":[{"type":"Panel","Size":[65536,65536]}]},
          {"name":"Q","components":[{"type":"Panel","Size":[300,200]}]}]})",
      scene, "panel.json");
  // The second panel is within the limit and must add no line.
  ASSERT_EQ(r.errors.size(), 1u) << Joined(r.errors);
  EXPECT_NE(r.errors[0].find("object 'P': component 'Panel': field 'Size': expected sides from 0 "
                             "to 8192"),
            std::string::npos)
      << r.errors[0];
  // Only the field is refused. The component is still created and keeps the size it has without
  // one, 100 by 100. The sides asked for would make 2 to the 32nd pixels, a product that is 0 in
  // 32 bits.
  EXPECT_EQ(scene.Find("P")->Get<eng::Panel>()->Size, eng::Vec2(100, 100));
  EXPECT_EQ(scene.Find("Q")->Get<eng::Panel>()->Size, eng::Vec2(300, 200));

  // Glyphs at 100,000 pixels would be textures of gigabytes.
  eng::Scene labels;
  r = eng::LoadSceneText(
      R"({"version":1,"objects":[{"name":"L","components":[{"type":"Label","FontSize":100000}]}]})",
      labels, "panel.json");
  ASSERT_EQ(r.errors.size(), 1u) << Joined(r.errors);
  EXPECT_NE(r.errors[0].find("field 'FontSize': expected 1 to 512"), std::string::npos)
      << r.errors[0];
  // As with the panel, the label is there and keeps its own font size.
  EXPECT_EQ(labels.Find("L")->Get<eng::Label>()->FontSize, 28);
}

TEST_F(HostileData, AnimatorAndClipFieldsOfTheWrongKindAreReported) {
  struct Case {
    const char* name;
    const char* doc;
    const char* error;
  } cases[] = {
      {"at_end as a number",
       R"({"states":[{"name":"a"},{"name":"b"}],"transitions":[{"from":"a","to":"b","when":"go","at_end":1}]})",
       "Animator 'x': transition 'a' to 'b': 'at_end': expected true or false"},
      {"fps past the bound", R"({"states":[{"name":"a","frames":["f1","f2"],"fps":1e39}]})",
       "Animator 'x': state 'a': 'fps': expected a number up to 1000"},
      {"from as a number", R"({"states":[{"name":"a"}],"transitions":[{"from":3,"to":"a"}]})",
       "Animator 'x': transition needs state names"},
      {"loop as a text", R"({"states":[{"name":"a","loop":"yes"}]})",
       "Animator 'x': state 'a': 'loop': expected true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One capture serves all cases, so it is emptied before each.
    cap_.Clear();
    auto ctl = eng::AnimatorController::Parse(nlohmann::json::parse(c.doc), "x");
    // A controller comes back even with a bad entry in it; only that entry is dropped or falls
    // back.
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(cap_.Count(eng::LogLevel::Error), 1) << LogText(cap_);
    // Together with the total above, this says that the one error is the expected one and nothing
    // else was reported.
    EXPECT_EQ(cap_.Count(eng::LogLevel::Error, c.error), 1) << LogText(cap_);
    // Played far past its end: frame numbers stay defined.
    eng::Object* o = engine_.GetScene().NewObject("o");
    auto* a = o->Add<eng::Animator>();
    a->SetController(ctl);
    // Only the first case has a transition on this bool; for the others it is a name the
    // controller does not know.
    a->SetBool("go", true);
    // The steps grow from nothing to 1e30 s. At even one frame a second that is a frame number far
    // past what an int holds, so it cannot simply be cast.
    for (float dt : {0.0f, 0.5f, 1e6f, 1e30f}) a->Advance(dt);
  }
  cap_.Clear();
  auto clip =
      eng::AnimationClip::Parse(nlohmann::json::parse(R"({"name":"c","wrap":5,"path":1,"tracks":[
        {"property":"position","path":7,"keys":[[0,0,0]]},
        {"property":"position","keys":[[0,1e300,0],[1,2,3]]}]})"),
                                "clip");
  ASSERT_NE(clip, nullptr);
  // The three faults have different reach: a bad wrap leaves the clip usable, a path that is not
  // text costs the whole track, and a key past float range costs only that key.
  EXPECT_EQ(cap_.Count(eng::LogLevel::Error, "Animation clip 'c': 'wrap': expected"), 1);
  EXPECT_EQ(cap_.Count(eng::LogLevel::Error, "Animation clip 'c': bad track"), 1);
  EXPECT_EQ(cap_.Count(eng::LogLevel::Error, "Animation clip 'c': bad key [0,1e+300,0]"), 1)
      << LogText(cap_);
  // Of two tracks the second is left, and of its two keys only the one at time 1.
  ASSERT_EQ(clip->tracks.size(), 1u);
  EXPECT_EQ(clip->tracks[0].keys.size(), 1u);
}

TEST_F(HostileData, AtlasValuesOfTheWrongKindAreReported) {
  auto texture = std::make_shared<eng::Texture>(64, 64, "t");
  // Hands over the texture made above whatever name is asked for, so the atlas needs no image
  // file.
  auto load = [&](const std::string&) { return texture; };
  auto atlas = eng::SpriteAtlas::Parse("a", R"({"texture":"t","pixels_per_unit":"80","sprites":[
      {"name":"wide","rect":[2147483647,0,2147483647,8]},
      {"name":"far","rect":[0,0,8,8],"pivot":[1e300,0]},
      {"name":"ok","rect":[0,0,8,8]}]})",
                                       load);
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(cap_.Count(eng::LogLevel::Error, "Atlas 'a': 'pixels_per_unit': expected a number"), 1);
  // The one bad entry is "wide": its x and width are each the largest int, so their sum,
  // 4294967294, would overflow when checked against the texture's edge in int.
  EXPECT_EQ(cap_.Count(eng::LogLevel::Error, "Atlas 'a': bad sprite entry"), 1) << LogText(cap_);
  ASSERT_NE(atlas->Find("ok"), nullptr);
  EXPECT_FLOAT_EQ(atlas->Find("ok")->pixels_per_unit, 80);
  ASSERT_NE(atlas->Find("far"), nullptr);
  // A pivot past float range is replaced by the middle of the sprite, and the sprite itself is
  // kept.
  EXPECT_EQ(atlas->Find("far")->pivot, eng::Vec2(0.5f, 0.5f));
  EXPECT_EQ(atlas->Find("wide"), nullptr);
}

TEST_F(HostileData, TiledSizesAndPositionsOutOfRangeAreRefused) {
  // Left open inside the layers array; each case that uses it adds its layer and the closing
  // brackets.
  const std::string head = R"({"width":2,"height":2,"tilewidth":40,"tileheight":40,"layers":[)";
  // Products matter as much as single values here. A layer of 100000 x 100000 is 10,000,000,000
  // tiles, and 1000000 tiles of 4096 pixels are 4,096,000,000 pixels, past the largest int of
  // 2147483647, though each factor alone is a valid int.
  struct Case {
    const char* name;
    std::string doc;
    const char* error;
    // False where the map's own measures are refused, since nothing can be placed without them;
    // true where only a layer or an object suffers.
    bool parses;
  } cases[] = {
      {"negative layer width",
       head + R"({"type":"tilelayer","name":"t","width":-2,"height":2,"data":[1,1,1,1]}]})",
       "layer 't': 'width': expected a whole number from 0 to", true},
      {"layer of 100000 x 100000",
       head + R"({"type":"tilelayer","name":"t","width":100000,"height":100000,"data":[1]}]})",
       "100000x100000 tiles is over the limit of 16777216 a layer", true},
      {"object at x 1e300",
       head + R"({"type":"objectgroup","name":"o","objects":[{"id":4,"name":"far","x":1e300,
                 "width":40,"height":40,"properties":[{"name":"body","value":"dynamic"}]}]}]})",
       "object 'far' (id 4): 'x': expected a number of magnitude at most 10000000", true},
      {"pixel width past int",
       R"({"width":1000000,"height":2,"tilewidth":4096,"tileheight":40,"layers":[]})",
       "map of 1000000x2 tiles is larger than 10000000 pixels a side", false},
      {"tile width as a huge float",
       R"({"width":2,"height":2,"tilewidth":1e300,"tileheight":40,"layers":[]})",
       "'tilewidth': expected a whole number from 0 to 4096", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new map for each case, held by a shared_ptr because that is what BuildMapObjects is given.
    auto map = std::make_shared<eng::tiled::Map>();
    std::vector<std::string> errors;
    bool parsed = eng::tiled::ParseMap(c.doc, "m.tmj", *map, errors);
    EXPECT_EQ(parsed, c.parses);
    EXPECT_NE(Joined(errors).find("m.tmj: "), std::string::npos);
    EXPECT_NE(Joined(errors).find(c.error), std::string::npos) << Joined(errors);
    // A refused map may be half filled, so only accepted ones are built.
    if (!parsed) continue;
    // What was kept builds and runs a physics step without tripping an assertion.
    eng::Object* root = engine_.GetScene().NewObject("map");
    eng::BuildMapObjects(map, root);
    // The load has to be finished before the frame that runs the kept objects.
    engine_.GetScene().FinishLoad();
    engine_.Frame(1.0 / 60);
  }
}

TEST_F(HostileData, DeepMapGroupsAreCutWithAnErrorLine) {
  std::string doc = R"({"width":2,"height":2,"tilewidth":40,"tileheight":40,"layers":[)";
  // Fifty groups nest 102 levels of JSON with the outer pair, under the general limit of 128, so
  // it is the groups' own limit of 32 that answers.
  for (int i = 0; i < 50; i++) doc += R"({"type":"group","name":"g","layers":[)";
  for (int i = 0; i < 50; i++) doc += "]}";
  doc += "]}";
  eng::tiled::Map map;
  std::vector<std::string> errors;
  // The map is still accepted; only the groups below the limit are lost.
  ASSERT_TRUE(eng::tiled::ParseMap(doc, "m.tmj", map, errors));
  // One line, although 18 levels are too deep: the cut is made at the first of them and what lies
  // beneath is not visited.
  ASSERT_EQ(errors.size(), 1u) << Joined(errors);
  EXPECT_NE(errors[0].find("groups nested deeper than 32 levels"), std::string::npos) << errors[0];
}

TEST_F(HostileData, ReplayCountsAndStepsAreBounded) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  } cases[] = {
      {"run of 1e11 frames", "{\"replay\":1}\n{\"dt\":0.016,\"n\":100000000000}\n",
       "line 2: \"n\" must be from 1 to the 1000000 frames a replay may hold"},
      {"step of 1e300 s", "{\"replay\":1}\n{\"dt\":1e300}\n",
       "line 2: expected a step \"dt\" of at most 10 seconds"},
      {"touch id past int",
       "{\"replay\":1}\n{\"dt\":0.016,\"ev\":[{\"t\":\"touch_began\",\"id\":3000000000,\"p\":[1,2]}"
       "]}\n",
       "line 2: bad input event"},
      {"runs that add up past the bound",
       "{\"replay\":1}\n{\"dt\":0.016,\"n\":600000}\n{\"dt\":0.016,\"n\":600000}\n",
       "line 3: \"n\" must be from 1 to the 1000000 frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new log for each case, so frames read before a failure do not count towards the next
    // case's total.
    eng::ReplayLog log;
    std::string error;
    EXPECT_FALSE(log.Read(c.text, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(HostileData, InputScriptNumbersPastTheirRangeAreErrorLines) {
  // The first two lines each carry one number that does not fit: a touch id past int and an x past
  // float. The third is good and shows that reading goes on after errors.
  eng::InputScript s =
      eng::ParseInputScript("0.5 touch 3000000000 began 10 10\n1 touch 1 began 1e300 5\n2 tap\n");
  // Each bad line is dropped whole with one error, so neither touch leaves an event behind.
  ASSERT_EQ(s.errors.size(), 2u) << Joined(s.errors);
  EXPECT_NE(s.errors[0].find("line 1: expected a whole touch id, not '3000000000'"),
            std::string::npos)
      << s.errors[0];
  EXPECT_NE(s.errors[1].find("line 2: expected a number for x"), std::string::npos);
  EXPECT_EQ(s.events.size(), 2u);  // the tap's key down and up
}

TEST_F(HostileData, JsonReadsRefuseWhatDoesNotFit) {
  nlohmann::json v;
  std::string why;
  EXPECT_FALSE(eng::ParseJson("[1e999]", v, &why));
  EXPECT_NE(why.find("not valid JSON"), std::string::npos);
  // Balanced brackets, so the text is valid JSON and the depth alone is the reason.
  EXPECT_FALSE(eng::ParseJson(std::string(200, '[') + std::string(200, ']'), v, &why));
  EXPECT_EQ(why, "nested deeper than 128 levels");
  // Brackets inside a string are text and must not count towards the depth, so a check that counts
  // characters has to know when it is within quotes.
  EXPECT_TRUE(eng::ParseJson(
      R"({"a":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})",
      v));
  int i = 0;
  float f = 0;
  EXPECT_FALSE(eng::JsonInt(nlohmann::json(3000000000LL), i));
  EXPECT_FALSE(eng::JsonInt(nlohmann::json(-1e300), i));
  // A fraction is refused and not rounded.
  EXPECT_FALSE(eng::JsonInt(nlohmann::json(1.5), i));
  // A whole number written as a double is accepted, right down to the smallest int; the refusals
  // above are about range and fractions, not about the JSON number's type.
  EXPECT_TRUE(eng::JsonInt(nlohmann::json(-2147483648.0), i));
  EXPECT_EQ(i, -2147483648);
  // The largest float is about 3.4e38, so this would become infinity.
  EXPECT_FALSE(eng::JsonFloat(nlohmann::json(1e39), f));
  EXPECT_TRUE(eng::JsonFloat(nlohmann::json(-2.5), f));
  EXPECT_EQ(f, -2.5f);
}

// A 16384 x 16384 PNG of a few hundred bytes on disk would cost gigabytes decoded: the
// header is read first and the image refused with one line.
TEST_F(HostileData, HugeImagesAreRefusedBeforeDecoding) {
  // Starts from a real 2 x 2 image, so the signature and the chunk layout are right and only the
  // size is changed.
  std::string png = eng::EncodePNG(eng::Image(2, 2));
  // Width and height end at byte 24, so the writes below stay inside the string.
  ASSERT_GE(png.size(), 24u);
  // A PNG opens with 8 bytes of signature and 8 of chunk length and type, which puts the width at
  // 16 and the height at 20. Both are big-endian, so the bytes 0, 0, 0x40, 0 read as 16384.
  for (int at : {16, 20}) {  // width and height in the header
    png[at] = 0;
    png[at + 1] = 0;
    png[at + 2] = 0x40;
    png[at + 3] = 0;
  }
  // The header's checksum is not renewed after the change, yet the expected line speaks of the
  // size, so the size has to be checked before the decoder gets to the checksum.
  eng::Image img = eng::DecodeImage(png, "big.png");
  // A refusal is an empty image and a log line, so callers have to test Empty before they use the
  // pixels.
  EXPECT_TRUE(img.Empty());
  EXPECT_EQ(cap_.Count(eng::LogLevel::Error,
                       "Image decode refused (big.png): 16384x16384 is over the limit of 8192"),
            1)
      << LogText(cap_);
}

}  // namespace
