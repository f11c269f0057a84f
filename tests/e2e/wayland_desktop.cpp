/*
 * Writes the desktop's configuration, then brings its programs up one after another on a private
 * bus and takes them down again. The constructor alternates Launch and WaitFor, because later
 * programs find earlier ones through a socket or a bus name. A failed wait puts its reason in
 * error_ and ends the constructor early; what already runs stays up until the destructor.
 * environment_ is shared by launches, queries and clients, and gains the compositor's sockets once
 * those exist.
 */
#include "wayland_desktop.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace kelvo::e2e {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kPortalBackend = "/usr/libexec/xdg-desktop-portal-wlr";
constexpr const char* kPermissionStore = "/usr/libexec/xdg-permission-store";

// The first Wayland socket in the runtime folder, or empty.
std::string WaylandSocket(const std::string& runtime) {
  // A folder that cannot be opened gives an empty loop, the same answer as no socket yet, so
  // WaitFor simply asks again.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(runtime, ignored)) {
    const std::string name = entry.path().filename().string();
    // The dot test passes over the lock file beside the socket: wayland-1.lock is skipped,
    // wayland-1 is returned.
    if (name.starts_with("wayland-") && name.find('.') == std::string::npos) return name;
  }
  return {};
}

// Returns the whole path, as SWAYSOCK needs it; WAYLAND_DISPLAY takes a bare name that clients
// look up in XDG_RUNTIME_DIR.
std::string IpcSocket(const std::string& runtime) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(runtime, ignored)) {
    if (entry.path().filename().string().starts_with("sway-ipc.")) return entry.path().string();
  }
  return {};
}

}  // namespace

std::vector<std::pair<std::string, std::string>> WaylandDesktop::Programs() {
  return {{"dbus-daemon", "dbus"},
          {"dbus-send", "dbus"},
          {"pipewire", "pipewire"},
          {"wireplumber", "wireplumber"},
          {"sway", "sway"},
          {"swaymsg", "sway"},
          {"swaybg", "swaybg"},
          {"setpriv", "util-linux"},
          {kPortal, "xdg-desktop-portal"},
          {kPermissionStore, "xdg-desktop-portal"},
          {kPortalBackend, "xdg-desktop-portal-wlr"}};
}

WaylandDesktop::WaylandDesktop(const std::string& folder, int width, int height, const std::string& colour,
                               const std::string& shim, const std::string& chooser)
    : folder_(folder + "/desktop") {
  // The sockets' paths must stay short.
  std::string pattern = (fs::temp_directory_path() / "kelvo-wl-XXXXXX").string();
  // mkdtemp fills in the X's in place. Linux allows a socket path 108 bytes; under /tmp the bus
  // path here takes 24. On failure runtime_ stays empty, and the destructor then removes nothing.
  if (!mkdtemp(pattern.data())) {
    error_ = "cannot make a runtime folder";
    return;
  }
  runtime_ = pattern;
  for (const char* sub : {"/config/xdg-desktop-portal-wlr", "/state", "/home"}) fs::create_directories(folder_ + sub);
  std::ofstream(folder_ + "/sway.conf") << "output " << kOutput << " resolution " << width << "x" << height << " bg "
                                        << colour << " solid_color\n";
  // Share the one output at once (no chooser to answer), or ask the command.
  std::ofstream portalConfig(folder_ + "/config/xdg-desktop-portal-wlr/config");
  portalConfig << "[screencast]\n";
  if (chooser.empty())
    portalConfig << "chooser_type=none\noutput_name=" << kOutput << "\n";
  else
    portalConfig << "chooser_type=simple\nchooser_cmd=" << chooser << "\n";
  // The stream lives until the constructor returns, so without this close the backend could read a
  // file whose text is still in the buffer.
  portalConfig.close();

  switchUser_ = getuid() == 0;
  if (switchUser_) {
    const passwd* user = getpwnam("nobody");
    if (!user) {
      error_ = "no unprivileged user (nobody) to run the desktop as";
      return;
    }
    // Copied at once: getpwnam's result lies in static storage that a later lookup may overwrite.
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    bool owned = true;
    // Comes after the configuration is written, so those files change hands too. The test's whole
    // folder is included because clients run through AsUser write their recordings there. The
    // iterator leaves out its own root, hence the separate chown.
    for (const std::string& top : {folder, runtime_}) {
      owned = owned && chown(top.c_str(), uid_, gid_) == 0;
      for (const auto& entry : fs::recursive_directory_iterator(top)) {
        owned = owned && chown(entry.path().c_str(), uid_, gid_) == 0;
      }
    }
    if (!owned) {
      error_ = "cannot hand the desktop's folders to its user";
      return;
    }
  }
  const std::string bus = runtime_ + "/bus";
  environment_ = {{"XDG_RUNTIME_DIR", runtime_},
                  {"XDG_CONFIG_HOME", folder_ + "/config"},
                  {"XDG_STATE_HOME", folder_ + "/state"},
                  {"HOME", folder_ + "/home"},
                  {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus},
                  {"XDG_CURRENT_DESKTOP", "sway"},
                  {"XDG_SESSION_TYPE", "wayland"}};

  // --nofork keeps the daemon the process that was launched, so that End signals the right one.
  Launch("dbus-daemon", {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus});
  if (!WaitFor(
          "dbus-daemon", [&] { return fs::exists(bus); }, "dbus-daemon"))
    return;
  Launch("pipewire", {"pipewire"});
  if (!WaitFor(
          "pipewire", [&] { return fs::exists(runtime_ + "/pipewire-0"); }, "pipewire"))
    return;
  Launch("wireplumber", {"wireplumber"});
  Launch("sway", {"sway", "-c", folder_ + "/sway.conf"},
         {{"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}});
  // Both sockets must be there, since the two lookups after this wait are used unchecked.
  if (!WaitFor(
          "sway", [&] { return !WaylandSocket(runtime_).empty() && !IpcSocket(runtime_).empty(); }, "sway")) {
    return;
  }
  environment_["WAYLAND_DISPLAY"] = WaylandSocket(runtime_);
  environment_["SWAYSOCK"] = IpcSocket(runtime_);
  // The backend owns its name before the portal looks for it; else the bus would start one without the shim.
  std::map<std::string, std::string> backend;
  if (!shim.empty()) backend["LD_PRELOAD"] = shim;
  // Tests search this program's log for steps such as "select sources method invoked", so a
  // quieter level could break them.
  Launch("xdg-desktop-portal-wlr",
         {kPortalBackend, "-l", "DEBUG", "-c", folder_ + "/config/xdg-desktop-portal-wlr/config"}, backend);
  if (!WaitFor(
          "xdg-desktop-portal-wlr", [&] { return NameOwned("org.freedesktop.impl.portal.desktop.wlr"); },
          "xdg-desktop-portal-wlr")) {
    return;
  }
  // Started here rather than by the bus, so that it ends with the desktop.
  Launch("xdg-permission-store", {kPermissionStore});
  if (!WaitFor(
          "xdg-permission-store", [&] { return NameOwned("org.freedesktop.impl.portal.PermissionStore"); },
          "xdg-permission-store")) {
    return;
  }
  Launch("xdg-desktop-portal", {kPortal, "-v"});
  // The result can be dropped: a failure is already in error_ and no step is left to skip.
  WaitFor(
      "xdg-desktop-portal", [&] { return NameOwned("org.freedesktop.portal.Desktop"); }, "xdg-desktop-portal");
}

WaylandDesktop::~WaylandDesktop() {
  // Programs a test has already ended are still listed, but End passes over them. The runtime
  // folder goes last, when its users have been told to stop.
  for (auto program = processes_.rbegin(); program != processes_.rend(); ++program) End(program->name);
  std::error_code ignored;
  if (!runtime_.empty()) fs::remove_all(runtime_, ignored);
}

std::vector<std::string> WaylandDesktop::AsUser(std::vector<std::string> command) const {
  if (!switchUser_) return command;
  // setpriv replaces itself with the command, so the process id stays the same and signals reach
  // the program itself. With id 65534, {"pipewire"} becomes setpriv --reuid=65534 --regid=65534
  // --clear-groups pipewire.
  const std::vector<std::string> prefix{"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
                                        "--clear-groups"};
  command.insert(command.begin(), prefix.begin(), prefix.end());
  return command;
}

void WaylandDesktop::Launch(const std::string& name, const std::vector<std::string>& command,
                            const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> environment = environment_;
  // insert keeps keys that are already there: extra can add variables but not override the
  // session's.
  environment.insert(extra.begin(), extra.end());
  processes_.push_back({name, std::make_unique<ChildProcess>(AsUser(command), folder_ + "/" + name, environment)});
}

void WaylandDesktop::End(const std::string& name) {
  for (Program& program : processes_) {
    // An unknown name or a second call does nothing. The entry stays with an empty process, and
    // Log still works because it reads the file by name.
    if (program.name != name || !program.process) continue;
    program.process->Signal(SIGTERM);
    program.process->Wait(5);
    program.process.reset();
  }
}

bool WaylandDesktop::WaitFor(const std::string& what, const std::function<bool()>& ready, const std::string& log) {
  // 300 pauses of 20 ms make 6 seconds, plus the time ready() takes, which counts when it runs
  // dbus-send through NameOwned.
  for (int attempt = 0; attempt < 300; ++attempt) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error_ = what + " did not come up; its log:\n" + ReadFile(folder_ + "/" + log + ".err");
  return false;
}

bool WaylandDesktop::NameOwned(const std::string& name) const {
  // NameHasOwner is answered by the bus itself and activates no service, so polling cannot start a
  // backend without the shim.
  const Finished run =
      RunProgram(AsUser({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name}),
                 folder_ + "/dbus-send", 5, environment_);
  // The call also succeeds when nobody owns the name, so the exit code alone is not enough; the
  // printed reply decides.
  return run.exitCode == 0 && run.out.find("boolean true") != std::string::npos;
}

// Needs SWAYSOCK in environment_, so it works only once the constructor has got past the
// compositor.
bool WaylandDesktop::Paint(const std::string& colour) const {
  const Finished run = RunProgram(AsUser({"swaymsg", "output", kOutput, "bg", colour, "solid_color"}),
                                  folder_ + "/swaymsg", 10, environment_);
  return run.exitCode == 0;
}

}  // namespace kelvo::e2e
