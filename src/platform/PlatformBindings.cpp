// The platform service classes as the scripts see them, and their component type names.

#include "platform/PlatformBindings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "luabind/State.h"
#include "platform/AdNativePlugins.h"
#include "platform/GooglePlayGameServicePlugins.h"
#include "platform/GooglePlaySDK.h"
#include "platform/ScriptInstance.h"

namespace {

using ScriptCallback = std::function<void(std::string)>;

}  // namespace

// Gives Lua the three platform components. The quoted names are what scripts call, so renaming one
// breaks scripts while the C++ still compiles. Instance is bound to a getter and not to a value:
// it yields the component that woke last, or an empty handle once that one is destroyed.
void BindPlatform(luabind::State& lua) {
  using A = AdNativePlugins;
  lua.Class<A>("AdNativePlugins")
      .Base<engine::Component>()
      .Method("InitializeRewardedAds", [](A& self) { self.InitializeRewardedAds(); })
      .Method("ShowRewardAd", [](A& self) { self.ShowRewardAd(); })
      .Method("AddEventListener",
              [](A& self, ScriptCallback callback) { self.AddEventListener(std::move(callback)); })
      .Method("LogBaseEventSignUp", [](A& self) { self.LogBaseEventSignUp(); })
      .Method("LogBaseEventLogin", [](A& self) { self.LogBaseEventLogin(); })
      .Method("LogBaseEventLevelUp", [](A& self, int32_t lv) { self.LogBaseEventLevelUp(lv); })
      .Method("LogBaseEventPay",
              [](A& self, std::string currency, float price) { self.LogBaseEventPay(currency, price); })
      .Method("LogBaseEventGuide", [](A& self) { self.LogBaseEventGuide(); })
      .Method("LogEvent", [](A& self, std::string name, std::string pname,
                             std::string param) { self.LogEvent(name, pname, param); })
      .Method("LogAdjustEvent",
              [](A& self, float price, std::string currency, std::string eventName) {
                // The price comes first here, while LogBaseEventPay takes the currency first; a
                // script has to keep to each order.
                self.LogAdjustEvent(price, currency, eventName);
              })
      .Method("OnUpLoadEvent",
              [](A& self, std::string ename) {
                // The routine is placed under shared ownership, so the script's handle to it can
                // outlive this call.
                return std::make_shared<engine::Routine>(self.OnUpLoadEvent(ename));
              })
      .Field("isAdAvailability", &A::isAdAvailability)
      .StaticProperty("Instance", &ScriptInstance<A>::Get);

  using G = GooglePlayGameServicePlugins;
  // A changed mSavedGameFilename counts from the next OpenSavedGame, which a successful sign-in
  // also calls. mUserName and hasData hold their defaults, an empty string and false, until the
  // sign-in and the listing of saves have answered, so a script that reads them right after SignIn
  // sees nothing yet.
  lua.Class<G>("GooglePlayGameServicePlugins")
      .Base<engine::Component>()
      .Method("SignIn", [](G& self) { self.SignIn(); })
      .Method("ShowSavedGameUI", [](G& self) { self.ShowSavedGameUI(); })
      .Method("OpenSavedGame", [](G& self) { self.OpenSavedGame(); })
      .Method("SaveGame", [](G& self, std::string content) { self.SaveGame(content); })
      .Method("ReadGame", [](G& self, ScriptCallback callback) { self.ReadGame(std::move(callback)); })
      .Method("Restart", [](G& self) { self.Restart(); })
      .Field("mSavedGameFilename", &G::mSavedGameFilename)
      .Field("mUserName", &G::mUserName)
      .Field("hasData", &G::hasData)
      .StaticProperty("Instance", &ScriptInstance<G>::Get);

  using S = GooglePlaySDK;
  lua.Class<S>("GooglePlaySDK")
      .Base<engine::Component>()
      .Method("ResetNotifications", [](S& self) { self.ResetNotifications(); })
      .Method("CancelAll", [](S& self) { self.CancelAll(); })
      .Method("ResetANotification",
              [](S& self, int32_t id, std::string title, std::string content, std::vector<int32_t> times) {
                // The std::invalid_argument for a malformed pattern is not caught here; it leaves
                // the wrapper, and the earlier reminder of that id stays.
                self.ResetANotification(id, title, content, times);
              })
      .StaticProperty("Instance", &ScriptInstance<S>::Get);
}

// A component needs both steps: BindPlatform gives scripts its methods, and this gives the engine
// its type name. The strings match the class names used there.
void RegisterPlatformComponents() {
  engine::ComponentRegistry::Register<AdNativePlugins>("AdNativePlugins");
  engine::ComponentRegistry::Register<GooglePlayGameServicePlugins>("GooglePlayGameServicePlugins");
  engine::ComponentRegistry::Register<GooglePlaySDK>("GooglePlaySDK");
}
