#include "portal_screencast.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

namespace kelvo::host {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr int kCallMs = 10000;

// Source types and cursor modes of the interface (bit masks).
constexpr uint32_t kSourceMonitor = 1;
constexpr uint32_t kCursorHidden = 1;
constexpr uint32_t kCursorEmbedded = 2;
// Kept until the user revokes it.
constexpr uint32_t kPersistUntilRevoked = 2;

struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

struct ErrorText {
  GError* error = nullptr;
  ~ErrorText() {
    if (error) g_error_free(error);
  }
  std::string Message() const { return error ? error->message : "no reason given"; }
};

std::string NextToken() {
  static std::atomic<int> counter{0};
  return "kelvo" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));
}

}  // namespace

// The session bus connection and a main context of our own, in which the
// portal's answers (Response signals) are delivered while we wait for them.
struct PortalScreencast::Bus {
  GDBusConnection* connection = nullptr;
  GMainContext* context = g_main_context_new();
  std::string sender;  // our unique name as request paths spell it

  ~Bus() {
    if (connection) g_object_unref(connection);
    g_main_context_unref(context);
  }

  bool Connect(std::string* error) {
    ErrorText failure;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure.error);
    if (!address) {
      *error = "no session bus: " + failure.Message();
      return false;
    }
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure.error);
    g_free(address);
    if (!connection) {
      *error = "cannot reach the session bus: " + failure.Message();
      return false;
    }
    sender = g_dbus_connection_get_unique_name(connection) + 1;  // without the leading ':'
    std::replace(sender.begin(), sender.end(), '.', '_');
    return true;
  }

  // A property of the screen-cast interface, or nullopt where the portal lacks it.
  std::optional<uint32_t> Property(const char* name) {
    Variant reply(g_dbus_connection_call_sync(connection, kPortal, kPortalPath, "org.freedesktop.DBus.Properties",
                                              "Get", g_variant_new("(ss)", kScreenCast, name), G_VARIANT_TYPE("(v)"),
                                              G_DBUS_CALL_FLAGS_NONE, kCallMs, nullptr, nullptr));
    if (!reply) return std::nullopt;
    GVariant* inner = nullptr;
    g_variant_get(reply.get(), "(v)", &inner);
    Variant value(inner);
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
    return g_variant_get_uint32(value.get());
  }

  struct Answer {
    bool arrived = false;
    uint32_t code = 2;
    Variant results;
  };

  static void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &answer->code, &results);
    answer->results.reset(results);
    answer->arrived = true;
  }

  struct Call {
    bool done = false;
    ErrorText failure;
  };

  static void OnCallDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &call->failure.error));
    call->done = true;
  }

  static gboolean OnTimeout(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
  }

  // Calls a screen-cast method that answers through a request object and
  // waits for that answer; its results, or null with the reason. The
  // options (a builder, consumed) get our handle token; `arguments` makes
  // the call's arguments around them.
  Variant Request(const char* method, const std::function<GVariant*(GVariant* options)>& arguments,
                  GVariantBuilder* options, double waitSeconds, const std::function<bool()>& abandoned,
                  std::string* error) {
    const std::string token = NextToken();
    const std::string path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    GVariant* parameters = arguments(g_variant_builder_end(options));
    Answer answer;
    g_main_context_push_thread_default(context);
    // Subscribed before the call: the answer may come before the call returns.
    const guint subscription = g_dbus_connection_signal_subscribe(
        connection, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &answer, nullptr);
    // Called without waiting: some portals answer the call itself only once the
    // user has chosen, and the wait must stay open to a stop.
    Call call;
    GCancellable* cancellable = g_cancellable_new();
    g_dbus_connection_call(connection, kPortal, kPortalPath, kScreenCast, method, parameters, G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, G_MAXINT, cancellable, OnCallDone, &call);
    bool timedOut = false;
    GSource* timeout = g_timeout_source_new(static_cast<guint>(waitSeconds * 1000));
    g_source_set_callback(timeout, OnTimeout, &timedOut, nullptr);
    g_source_attach(timeout, context);
    // Wakes the loop now and then, so that a stop asked for meanwhile is seen.
    GSource* tick = g_timeout_source_new(100);
    g_source_set_callback(
        tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, context);
    bool gaveUp = false;
    while (!answer.arrived && !(call.done && call.failure.error) && !timedOut && !(gaveUp = abandoned && abandoned())) {
      g_main_context_iteration(context, TRUE);
    }
    // The call's callback holds our stack: it must have run before we return.
    g_cancellable_cancel(cancellable);
    while (!call.done) g_main_context_iteration(context, TRUE);
    g_object_unref(cancellable);
    for (GSource* source : {timeout, tick}) {
      g_source_destroy(source);
      g_source_unref(source);
    }
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    g_main_context_pop_thread_default(context);
    const std::string what = std::string("the screen-cast portal's ") + method;
    if (!answer.arrived && call.failure.error) {
      *error = what + " failed: " + call.failure.Message();
      return nullptr;
    }
    if (gaveUp) {
      *error = "stopped while waiting for the desktop's answer to " + std::string(method);
      return nullptr;
    }
    if (!answer.arrived) {
      *error = what + " gave no answer in time";
      return nullptr;
    }
    if (answer.code != 0) {
      *error = what + (answer.code == 1 ? " was cancelled (the screen was not shared)" : " was refused or failed");
      return nullptr;
    }
    return std::move(answer.results);
  }

  // Sent without waiting for the answer: a portal backend still busy with its
  // dialog would hold us up, and the session ends with our connection anyway.
  void CloseSession(const std::string& session) {
    g_dbus_connection_call(connection, kPortal, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
  }
};

PortalScreencast::PortalScreencast() : bus_(std::make_unique<Bus>()) {}

PortalScreencast::~PortalScreencast() {
  if (remote_ >= 0) close(remote_);
  if (!session_.empty()) bus_->CloseSession(session_);
}

int PortalScreencast::TakeRemote() { return std::exchange(remote_, -1); }

std::unique_ptr<PortalScreencast> PortalScreencast::Open(const ScreencastRequest& request, std::string* error) {
  std::unique_ptr<PortalScreencast> cast(new PortalScreencast());
  Bus& bus = *cast->bus_;
  if (!bus.Connect(error)) return nullptr;
  const std::optional<uint32_t> version = bus.Property("version");
  if (!version) {
    *error = "the desktop offers no screen-cast portal (org.freedesktop.portal.ScreenCast)";
    return nullptr;
  }
  const uint32_t cursorModes = bus.Property("AvailableCursorModes").value_or(0);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(NextToken().c_str()));
  Variant created = bus.Request(
      "CreateSession", [](GVariant* o) { return g_variant_new("(@a{sv})", o); }, &options, kCallMs / 1000.0,
      request.abandoned, error);
  if (!created) return nullptr;
  const gchar* session = nullptr;
  if (!g_variant_lookup(created.get(), "session_handle", "&s", &session)) {
    *error = "the screen-cast portal made no session";
    return nullptr;
  }
  cast->session_ = session;

  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kSourceMonitor));
  g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
  cast->cursorEmbedded_ = request.embedCursor && (cursorModes & kCursorEmbedded);
  if (cursorModes != 0) {
    g_variant_builder_add(&options, "{sv}", "cursor_mode",
                          g_variant_new_uint32(cast->cursorEmbedded_ ? kCursorEmbedded : kCursorHidden));
  }
  // Restore tokens came with version 4 of the interface.
  if (*version >= 4) {
    g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
    if (!request.restoreToken.empty()) {
      g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(request.restoreToken.c_str()));
    }
  }
  const char* path = cast->session_.c_str();
  // Some desktops ask the user here, others at Start: both may take the user's time.
  if (!bus.Request(
          "SelectSources", [&](GVariant* o) { return g_variant_new("(o@a{sv})", path, o); }, &options,
          request.answerSeconds, request.abandoned, error)) {
    return nullptr;
  }

  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // The user may take a while over the dialog; no parent window.
  Variant started = bus.Request(
      "Start", [&](GVariant* o) { return g_variant_new("(os@a{sv})", path, "", o); }, &options, request.answerSeconds,
      request.abandoned, error);
  if (!started) return nullptr;
  GVariant* streams = g_variant_lookup_value(started.get(), "streams", G_VARIANT_TYPE("a(ua{sv})"));
  Variant streamList(streams);
  if (!streams || g_variant_n_children(streams) == 0) {
    *error = "the screen-cast portal shared no stream";
    return nullptr;
  }
  g_variant_get_child(streams, 0, "(u@a{sv})", &cast->nodeId_, nullptr);
  const gchar* restore = nullptr;
  if (g_variant_lookup(started.get(), "restore_token", "&s", &restore)) cast->restoreToken_ = restore;

  GUnixFDList* fds = nullptr;
  ErrorText failure;
  Variant reply(g_dbus_connection_call_with_unix_fd_list_sync(
      bus.connection, kPortal, kPortalPath, kScreenCast, "OpenPipeWireRemote",
      g_variant_new("(oa{sv})", cast->session_.c_str(), nullptr), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
      kCallMs, nullptr, &fds, nullptr, &failure.error));
  if (!reply || !fds) {
    if (fds) g_object_unref(fds);
    *error = "the screen-cast portal opened no PipeWire connection: " + failure.Message();
    return nullptr;
  }
  gint32 index = -1;
  g_variant_get(reply.get(), "(h)", &index);
  cast->remote_ = g_unix_fd_list_get(fds, index, &failure.error);
  g_object_unref(fds);
  if (cast->remote_ < 0) {
    *error = "the screen-cast portal's PipeWire connection is unusable: " + failure.Message();
    return nullptr;
  }
  return cast;
}

}  // namespace kelvo::host
