// The form base against a fixture panel: names, the three-step lookup and its reports,
// the setters, showing and hiding, the visibility test.
#include <functional>

#include "engine/anim/animation.h"
#include "engine/core/scene.h"
#include "engine/ui/tween.h"
#include "engine/ui/widget.h"
#include "frame/common.h"
#include "screens/form_base.h"
#include "screens_fixture.h"

namespace {

// A form that records its hooks and whether its panel was active when they ran.
class TestForm : public ztIFormBase {
 public:
  explicit TestForm(int id) : ztIFormBase(id) {}
  // The text records whether the panel was already on, so a plain "visible" means that the hook
  // ran before the panel was activated.
  void On_Visible() override { hooks.push_back(Active() ? "visible(active)" : "visible"); }
  void On_Invisible() override { hooks.push_back("invisible"); }
  // Also false for a form without a panel, which therefore records a plain "visible".
  bool Active() const { return Get_FormObject() && Get_FormObject()->ActiveSelf(); }
  std::vector<std::string> hooks;
};

class FormBaseTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // The fixture scene has to be up before the form is made, so that its panel exists to be
    // bound. The log is cleared last, so that start-up messages don't enter the error counts of
    // the tests.
    Start_Fixture("lookup.json");
    form = std::make_unique<TestForm>(700);
    log_.Clear();
  }
  // Bound to IT_00700. Tests that show, hide or delete a panel make a form of their own on 701 or
  // 702, and 703 is an id with no panel.
  std::unique_ptr<TestForm> form;
};

struct NameCase {
  const char* prefix;
  int id;
  const char* name;
};

// Zeros pad the number to five digits but nothing is cut off: 2 gives LA_00002, while 123456 keeps
// its six digits.
TEST(FormNames, PrefixAndAtLeastFiveDigits) {
  const NameCase cases[] = {{"LA_", 2, "LA_00002"},       {"BU_", 10502, "BU_10502"},
                            {"LA_", 123456, "LA_123456"}, {"IT_", 0, "IT_00000"},
                            {"BU_", 1102, "BU_01102"},    {"Grid_", 7, "Grid_00007"}};
  for (const NameCase& c : cases) EXPECT_EQ(ztIFormBase::Widget_Name(c.prefix, c.id), c.name);
}

TEST_F(FormBaseTest, BindsItsPanelByIdEvenWhenInactive) {
  EXPECT_EQ(form->Get_FormObject(), Obj("IT_00700"));
  // The search has to see inactive objects too, or a form that starts hidden could never be shown.
  TestForm hidden(702);
  EXPECT_EQ(hidden.Get_FormObject(), Obj("IT_00702"));
  TestForm none(703);
  EXPECT_EQ(none.Get_FormPanel(), nullptr);
}

using Lookup = std::function<eng::Object*(ztIFormBase&, eng::Object*)>;

// Brings the finders' different component types down to one object pointer, so that a single table
// can hold them all. Null stays null.
template <class T>
eng::Object* Of(T* t) {
  return t ? t->GetObject() : nullptr;
}

struct LookupCase {
  const char* what;
  Lookup find;
  const char* parent;  // "" none
  const char* found;   // expected object name, "" none
  const char* report;  // expected error line, "" none
};

// Without a parent a widget is found at any depth of the panel; with one, only as a direct child
// or by a path, so LA_00002 under Inner is missed from Group. A widget outside the panel is still
// returned, but with an error logged. An object of the right name and the wrong kind gives null
// without an error, while a missing name gives null and one error.
TEST_F(FormBaseTest, ThreeStepLookupWithItsReports) {
  // The edit and grid finders are called without a parent, so their lambdas ignore that argument.
  const LookupCase cases[] = {
      {"deep label without parent",
       [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Label(2, p)); }, "", "LA_00002", ""},
      {"label too deep for the parent",
       [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Label(2, p)); }, "Group", "",
       "Don't find in resources LA_00002"},
      {"path below the parent",
       [](ztIFormBase& f, eng::Object* p) { return Of(f._Find_Label("Inner/LA_00002", p)); },
       "Group", "LA_00002", ""},
      {"direct child of the parent",
       [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Label(2, p)); }, "Inner", "LA_00002",
       ""},
      {"six digits", [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Label(123456, p)); }, "",
       "LA_123456", ""},
      {"label outside the panel",
       [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Label(20, p)); }, "", "LA_00020",
       "find in resources LA_00020"},
      {"button outside the panel",
       [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Button(21, p)); }, "", "BU_00021",
       "find in resources  BU_00021"},
      {"toggle on a plain button",
       [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Toggle(10, p)); }, "", "", ""},
      {"toggle", [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Toggle(11, p)); }, "",
       "BU_00011", ""},
      {"a toggle is a button",
       [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Button(11, p)); }, "", "BU_00011", ""},
      {"direct child of another kind",
       [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Label(15, p)); }, "", "", ""},
      {"sprite", [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Sprite(3, p)); }, "",
       "PN_00003", ""},
      {"widget", [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Widget(4, p)); }, "",
       "WI_00004", ""},
      {"animation", [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Animation(5, p)); }, "",
       "AN_00005", ""},
      {"edit", [](ztIFormBase& f, eng::Object*) { return Of(f.Find_Edit(6)); }, "", "ED_00006", ""},
      {"grid", [](ztIFormBase& f, eng::Object*) { return Of(f.Find_Grid(7)); }, "", "Grid_00007",
       ""},
      {"slider", [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Slider(8, p)); }, "",
       "PB_00008", ""},
      {"texture", [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Texture(9, p)); }, "",
       "TE_00009", ""},
      {"scroll view", [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_ScrollView(12, p)); },
       "", "SV_00012", ""},
      {"transform of a bare object",
       [](ztIFormBase& f, eng::Object* p) { return f.Find_Transform(13, p); }, "", "TR_00013", ""},
      {"panel", [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Panel(14, p)); }, "",
       "IT_00014", ""},
      {"missing label", [](ztIFormBase& f, eng::Object* p) { return Of(f.Find_Label(99, p)); }, "",
       "", "Don't find in resources LA_00099"},
      {"missing edit", [](ztIFormBase& f, eng::Object*) { return Of(f.Find_Edit(99)); }, "", "",
       "Don't find in resources ED_00099"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    log_.Clear();
    eng::Object* parent = *c.parent ? Obj(c.parent) : nullptr;
    eng::Object* got = c.find(*form, parent);
    if (*c.found) {
      // ASSERT ends the whole test at the first missing object, because the next line dereferences
      // it.
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->Name(), c.found);
    } else {
      EXPECT_EQ(got, nullptr);
    }
    int errors = log_.Count(eng::LogLevel::Error);
    // The count rules out extra errors and the text shows that the one logged is the right one.
    // The button report has two spaces before the name where the label report has one, and the
    // table has to follow that.
    if (*c.report) {
      EXPECT_EQ(errors, 1);
      EXPECT_TRUE(log_.Has(eng::LogLevel::Error, c.report));
    } else {
      EXPECT_EQ(errors, 0);
    }
  }
}

TEST_F(FormBaseTest, FormWithoutPanelFindsNothingSilently) {
  TestForm none(703);
  EXPECT_EQ(none.Find_Label(20), nullptr);  // exists outside, still not looked for
  EXPECT_EQ(none.Set_Field(2, std::string("x")), nullptr);
  // The arguments are show, include the children's tweens, and use a tween. The hook runs even
  // though there is no panel to switch.
  none.Play(true, false, false);
  EXPECT_EQ(none.hooks, std::vector<std::string>{"visible"});
  EXPECT_FALSE(none.Get_Active());
  EXPECT_EQ(log_.Count(eng::LogLevel::Error), 0);
}

TEST_F(FormBaseTest, FindObjectIsDirectChildOnly) {
  EXPECT_EQ(ztIFormBase::Find_Object(Obj("IT_00700"), "Group"), Obj("Group"));
  // Inner sits below Group, one level too deep for a direct child of the panel.
  EXPECT_EQ(ztIFormBase::Find_Object(Obj("IT_00700"), "Inner"), nullptr);
  EXPECT_EQ(ztIFormBase::Find_Object(nullptr, "Group"), nullptr);
}

struct TypeWordCase {
  const char* word;
  int id;
  const char* object;
  // False when the word isn't accepted or doesn't fit the object's component.
  bool changes;
};

TEST_F(FormBaseTest, SetActiveTakesExactTypeWords) {
  // Words are matched to the letter, so a capital or a trailing space makes the call do nothing.
  // The component has to fit as well: "toggle" switches 11, a toggle, but not 10, a plain button.
  // "animation" isn't accepted, although Find_Animation finds the same object.
  const TypeWordCase cases[] = {
      {"label", 2, "LA_00002", true},      {"Label", 2, "LA_00002", false},
      {"label ", 2, "LA_00002", false},    {"button", 10, "BU_00010", true},
      {"Button", 10, "BU_00010", false},   {"toggle", 11, "BU_00011", true},
      {"toggle", 10, "BU_00010", false},   {"sprite", 3, "PN_00003", true},
      {"widget", 4, "WI_00004", true},     {"transform", 13, "TR_00013", true},
      {"texture", 9, "TE_00009", true},    {"slider", 8, "PB_00008", true},
      {"scroll", 12, "SV_00012", true},    {"edit", 6, "ED_00006", true},
      {"grid", 7, "Grid_00007", true},     {"panel", 14, "IT_00014", true},
      {"animation", 5, "AN_00005", false}, {"", 2, "LA_00002", false},
  };
  for (const TypeWordCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.word + "' " + c.object);
    eng::Object* o = Obj(c.object);
    o->SetActive(true);
    form->Set_Active(c.word, c.id, false);
    // The call asks for inactive, so an object that is still active shows that the word had no
    // effect.
    EXPECT_EQ(o->ActiveSelf(), !c.changes);
    // The rows share one scene, so each puts its object back for the next.
    o->SetActive(true);
  }
}

TEST_F(FormBaseTest, SetEnableOnlyForButtonAndTheButtonStaysVisible) {
  auto* b = Obj("BU_00010")->Get<eng::Button>();
  auto* t = Obj("BU_00011")->Get<eng::Toggle>();
  // None of these may disable anything: two differ from "button" by a capital or a space, and
  // "toggle" and "label" are words that Set_Active takes but Set_Enable doesn't.
  for (const char* word : {"Button", "toggle", "label", "button "}) {
    form->Set_Enable(word, 10, false);
    form->Set_Enable(word, 11, false);
  }
  EXPECT_TRUE(b->IsEnabled);
  EXPECT_TRUE(t->IsEnabled);
  form->Set_Enable("button", 10, false);
  EXPECT_FALSE(b->IsEnabled);
  // Disabling clears only IsEnabled, whereas Set_Active would hide the object.
  EXPECT_TRUE(b->GetObject()->ActiveSelf());
  form->Set_Enable("button", 10, true);
  EXPECT_TRUE(b->IsEnabled);
}

TEST_F(FormBaseTest, SetFieldForms) {
  struct Case {
    const char* what;
    std::function<eng::Label*(ztIFormBase&)> set;
    const char* text;
    int ivalue;
  };
  // Integers also go into iValue; text and floats don't. Floats get at most seven significant
  // digits, so 3.14159265 becomes 3.141593, and 12345678, with eight digits before the point,
  // switches to 1.234568e+07.
  const Case cases[] = {
      {"text", [](ztIFormBase& f) { return f.Set_Field(2, std::string("[ff4c4c]9[-]")); },
       "[ff4c4c]9[-]", 0},
      {"negative int", [](ztIFormBase& f) { return f.Set_Field(2, -7); }, "-7", -7},
      {"zero", [](ztIFormBase& f) { return f.Set_Field(2, 0); }, "0", 0},
      {"big int", [](ztIFormBase& f) { return f.Set_Field(2, 1234567); }, "1234567", 1234567},
      {"float", [](ztIFormBase& f) { return f.Set_Field(2, 1.5f); }, "1.5", 0},
      {"seven digits", [](ztIFormBase& f) { return f.Set_Field(2, 3.14159265f); }, "3.141593", 0},
      {"large float", [](ztIFormBase& f) { return f.Set_Field(2, 12345678.0f); }, "1.234568e+07",
       0},
  };
  auto* label = Obj("LA_00002")->Get<eng::Label>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset the 1234567 of the last integer row would still be there when the float
    // rows expect 0.
    label->iValue = 0;
    eng::Label* got = c.set(*form);
    EXPECT_EQ(got, label);
    EXPECT_EQ(label->Text, c.text);
    EXPECT_EQ(label->iValue, c.ivalue);
  }
  log_.Clear();
  EXPECT_EQ(form->Set_Field(2, 5, Obj("Inner")), label);
  EXPECT_EQ(label->Text, "5");
  // A missing label gives null as well as the error checked below, so callers that use the result
  // have to test it.
  EXPECT_EQ(form->Set_Field(99, 5), nullptr);
  EXPECT_TRUE(log_.Has(eng::LogLevel::Error, "Don't find in resources LA_00099"));
}

TEST_F(FormBaseTest, SlidersSpritesAndActiveSetters) {
  form->Set_Slider(8, 0.25f);
  EXPECT_FLOAT_EQ(Obj("PB_00008")->Get<eng::ProgressBar>()->Value, 0.25f);
  form->Set_Sprite(3, "heart_enable");
  EXPECT_EQ(Obj("PN_00003")->Get<eng::SpriteWidget>()->Sprite, "heart_enable");
  // The bool of Set_Label and Set_Button switches the whole object, not IsEnabled.
  form->Set_Label(2, false);
  EXPECT_FALSE(Obj("LA_00002")->ActiveSelf());
  form->Set_Button(10, false);
  EXPECT_FALSE(Obj("BU_00010")->ActiveSelf());
}

struct ActiveCase {
  const char* what;
  float x;
  float scale_x;
  float alpha;  // < 0: no alpha tween
  bool active;
  // What Get_Active must answer, as opposed to `active`, which is just the object's own flag.
  bool visible;
};

TEST_F(FormBaseTest, GetActiveLooksAtFlagScalePositionAndAlpha) {
  // The position limit is exclusive on both sides: 499 and -499 are visible, 500 and -500 are not.
  // Zero scale or zero alpha hides an active panel, while half alpha still counts as visible.
  const ActiveCase cases[] = {
      {"centre", 0, 1, -1, true, true},     {"x 499", 499, 1, -1, true, true},
      {"x 500", 500, 1, -1, true, false},   {"x -500", -500, 1, -1, true, false},
      {"x -499", -499, 1, -1, true, true},  {"scale 0", 0, 0, -1, true, false},
      {"alpha 0", 0, 1, 0, true, false},    {"alpha 0.5", 0, 1, 0.5f, true, true},
      {"inactive", 0, 1, -1, false, false},
  };
  for (const ActiveCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestForm f(701);
    eng::Object* o = f.Get_FormObject();
    o->SetLocalPosition({c.x, 0});
    o->SetLocalScale({c.scale_x, 1});
    o->SetActive(c.active);
    // Alpha is varied only together with a TweenAlpha, so these rows say nothing about a
    // transparent panel that has none.
    if (c.alpha >= 0) {
      o->Add<eng::TweenAlpha>();
      o->Get<eng::Panel>()->Alpha = c.alpha;
    }
    EXPECT_EQ(f.Get_Active(), c.visible);
    // All rows use the same panel, so the tween and the alpha are undone here; otherwise the alpha
    // 0 row would spoil the next one.
    if (auto* t = o->Get<eng::TweenAlpha>()) o->RemoveComponent(t);
    o->Get<eng::Panel>()->Alpha = 1;
    Frames(1);
  }
}

TEST_F(FormBaseTest, PlayWithoutTweenSwitchesThePanelAfterTheHook) {
  TestForm f(702);
  f.Play(true, false, false);
  EXPECT_TRUE(f.Active());
  f.Play(false, false, false);
  EXPECT_FALSE(f.Active());
  // The first entry lacks "(active)", which proves that On_Visible ran while the panel was still
  // off.
  EXPECT_EQ(f.hooks, (std::vector<std::string>{"visible", "invisible"}));
}

TEST_F(FormBaseTest, PlayWithTweenShowsThroughItAndBackwardLeavesThePanelActive) {
  TestForm f(702);
  f.Play(true, false, true);
  EXPECT_TRUE(f.Active());
  Frames(15);
  EXPECT_TRUE(f.Get_Active());
  EXPECT_EQ(Obj("IT_00702")->GetAll<eng::TweenPlayer>().size(), 0u);  // the one-shot is gone
  EXPECT_FLOAT_EQ(Obj("Child")->LocalScale().x, 1);  // children not included: untouched
  f.Play(false, false, true);
  Frames(15);
  // Hiding through the tween slides the panel to x = -600 and leaves it active. Get_Active is
  // false because 600 lies past the limit of 500, so ActiveSelf alone can't tell whether a form is
  // showing.
  EXPECT_TRUE(f.Active());
  EXPECT_FALSE(f.Get_Active());
  EXPECT_FLOAT_EQ(Obj("IT_00702")->LocalPosition().x, -600);
  f.Play(true, true, true);  // with the children's tweens
  Frames(15);
  EXPECT_FLOAT_EQ(Obj("Child")->LocalScale().x, 1);
  f.Play(false, true, true);
  Frames(15);
  // The child returns to 0 only now, since the earlier backward play left the children out.
  EXPECT_FLOAT_EQ(Obj("Child")->LocalScale().x, 0);
}

TEST_F(FormBaseTest, PlayOfAnotherFormByIdOrByReference) {
  form->Play(true, 12345, false, true);  // no such form: nothing, unreported
  EXPECT_EQ(log_.Count(eng::LogLevel::Error), 0);
  form->Play(true, Common::ZT_FORM_BLANK, false, true);  // a form whose panel is missing
  EXPECT_TRUE(log_.Has(eng::LogLevel::Error, "Get_FormPanel FormID=11000, True"));
  form->Play(false, Common::ZT_FORM_BLANK, false, false);
  // The report ends with the show flag, so the two calls log different texts.
  EXPECT_TRUE(log_.Has(eng::LogLevel::Error, "Get_FormPanel FormID=11000, False"));
  TestForm other(702);
  form->Play(true, &other, false);
  EXPECT_EQ(other.hooks, std::vector<std::string>{"visible"});
  EXPECT_TRUE(other.Active());
  Frames(15);
  EXPECT_TRUE(other.Get_Active());
  // A null form is ignored; the test passes if the call returns.
  form->Play(true, static_cast<ztIFormBase*>(nullptr), false);
}

TEST_F(FormBaseTest, PlayTweenStartsThePlayersUnderOneChild) {
  // Starting from 0 means that a scale of 1 can only come from the tween.
  Obj("Tweened")->SetLocalScale({0, 0});
  // An unknown child name is ignored.
  form->Play_Tween("Nothing");
  form->Play_Tween("Tweened");
  Frames(15);
  EXPECT_FLOAT_EQ(Obj("Tweened")->LocalScale().x, 1);
}

TEST_F(FormBaseTest, DuplicatePlacesACopyBesideTheOriginal) {
  eng::Object* src = Obj("PN_00003");
  // A source scale other than 1 shows that the copy gets a scale of 1 instead of inheriting it.
  src->SetLocalScale({3, 3});
  eng::Object* copy = form->Duplicate(src, 12, -5);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, src);
  EXPECT_EQ(copy->Parent(), src->Parent());
  EXPECT_EQ(copy->LocalScale().x, 1);
  EXPECT_EQ(copy->LocalPosition().x, 12);
  EXPECT_EQ(copy->LocalPosition().y, -5);
  EXPECT_EQ(form->Duplicate(nullptr, 0, 0), nullptr);
}

TEST_F(FormBaseTest, DeleteDestroysThePanel) {
  TestForm f(701);
  eng::Object* o = f.Get_FormObject();
  f.Delete();
  // The panel is switched off and the form lets go of it at once, but the object leaves the scene
  // later. `o` may be read here and not after the next frame.
  EXPECT_FALSE(o->ActiveSelf());
  EXPECT_EQ(f.Get_FormPanel(), nullptr);
  Frames(1);
  EXPECT_EQ(Obj("IT_00701"), nullptr);
  // A second Delete finds no panel and has to do nothing.
  f.Delete();
}

}  // namespace
