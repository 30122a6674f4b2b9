// The command channel: the page POSTs to ipc://localhost/<command> with its call key. Commands
// run on threads of their own; built-in operations run here on the main thread. Answers: 200
// with the JSON result, or 400 with the error text as a JSON string.

#include <string>

#include "src/shell/asset_server.h"
#include "src/bridge/call_key.h"
#include "src/bridge/dispatcher.h"
#include "src/shell/shell.h"
#include "vornic-core/percent_encoding.h"

namespace quenvar {
namespace {

namespace json = vornic::core::json;

// Caps a request body at 64 MiB (64 << 20 = 67,108,864 bytes). read_body refuses once the
// accumulated text passes this, so a body of exactly the limit is still accepted.
constexpr gsize kMaxBodyBytes = 64u << 20;

void answer(WebKitURISchemeRequest* request, guint status, std::string body) {
  // The body moves to the heap and is tied to the stream as object data. The memory stream reads
  // straight from owned->data() with no destroy notify of its own, so the text must live as long
  // as the stream. The lambda frees it when the stream goes away.
  auto* owned = new std::string(std::move(body));
  GInputStream* stream = g_memory_input_stream_new_from_data(
      owned->data(), static_cast<gssize>(owned->size()), nullptr);
  g_object_set_data_full(G_OBJECT(stream), "body", owned,
                         [](gpointer p) { delete static_cast<std::string*>(p); });
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(owned->size()));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Every answer, including refusals, names the application origin as the allowed CORS origin, so
  // the page can read errors as well as results.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void answer_error(WebKitURISchemeRequest* request, const std::string& text) {
  // An error becomes a JSON string literal. Invalid UTF-8 in the text is replaced instead of
  // making dump throw, so a message that quotes raw bytes still yields a valid answer.
  answer(request, 400, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A success value is sent unchanged as the 200 body, so it must already be JSON text.
void answer_result(WebKitURISchemeRequest* request, const tl::expected<std::string, std::string>& r) {
  if (r) {
    answer(request, 200, *r);
  } else {
    answer_error(request, r.error());
  }
}

std::string header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  // A missing header block or header gives an empty string, which never equals kAppOrigin.
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

tl::expected<std::string, std::string> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  std::string body;
  // A request with no body stream counts as an empty body: JSON callers get default arguments and
  // others an empty bytes payload.
  if (!stream) return body;
  char buffer[16384];
  for (;;) {
    GError* error = nullptr;
    // Reads in blocking chunks of up to 16,384 bytes until end of stream, which is n == 0.
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
    if (n < 0) {
      std::string text = error ? error->message : "read failed";
      g_clear_error(&error);
      // The body stream is unreffed on each exit: read error, size limit and normal end.
      g_object_unref(stream);
      return tl::unexpected(text);
    }
    if (n == 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
    if (body.size() > kMaxBodyBytes) {
      g_object_unref(stream);
      return tl::unexpected(std::string("IPC call body too large"));
    }
  }
  g_object_unref(stream);
  return body;
}

// JSON bodies become an argument object; anything else is a bytes payload.
tl::expected<CommandArgs, std::string> read_args(WebKitURISchemeRequest* request) {
  auto body = read_body(request);
  if (!body) return tl::unexpected(body.error());
  std::string type = header(request, "Content-Type");
  // rfind(..., 0) is a prefix test, so "application/json; charset=utf-8" counts as JSON. A missing
  // Content-Type (empty string) sends even JSON-looking text as bytes.
  if (type.rfind("application/json", 0) != 0) return CommandArgs::from_bytes(std::move(*body));
  // An empty JSON body gives default arguments rather than a parse error.
  if (body->empty()) return CommandArgs();
  auto parsed = json::parse(*body);
  if (!parsed) return tl::unexpected(parsed.error().message);
  return CommandArgs::from_json(std::move(*parsed));
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  const gchar* method = webkit_uri_scheme_request_get_http_method(request);
  // The method is checked before origin and key, and a wrong method gets 400 rather than 403.
  if (!method || std::string_view(method) != "POST") {
    answer_error(request, "IPC call refused: only POST is accepted");
    return;
  }
  // Only the page of the application origin that holds this process's key may call.
  if (header(request, "Origin") != kAppOrigin) {
    answer(request, 403, nlohmann::json("IPC call refused: the caller is not the application page").dump());
    return;
  }
  if (!call_key_matches(header(request, std::string(kCallKeyHeader).c_str()), shell.call_key())) {
    answer(request, 403, nlohmann::json("IPC call refused: missing or wrong call key").dump());
    return;
  }
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  std::string name = vornic::core::percent_decode(path && path[0] == '/' ? path + 1 : (path ? path : ""));
  // Names starting with "plugin:" are built-in operations. The origin has already been verified,
  // so they are checked against the grant for window "main" with from_app_origin true. They run
  // synchronously here, and their body is never read.
  if (name.rfind("plugin:", 0) == 0) {
    if (auto allowed = check_builtin_call(shell.context().grant, name, "main", true); !allowed) {
      answer_error(request, allowed.error());
      return;
    }
    auto result = shell.run_builtin(name);
    answer_result(request, result ? tl::expected<std::string, std::string>(result->dump())
                                  : tl::unexpected(result.error()));
    return;
  }
  auto args = read_args(request);
  if (!args) {
    answer_error(request, args.error());
    return;
  }
  // An extra reference keeps the request alive until the command answers. The callback hops back
  // to the main thread, where GTK and WebKit are touched, and drops that reference after
  // answering.
  g_object_ref(request);
  CommandCall call{name, std::move(*args), [request](tl::expected<std::string, std::string> r) {
                     run_on_main_thread([request, r = std::move(r)] {
                       answer_result(request, r);
                       g_object_unref(request);
                     });
                   }};
  // A false return is answered here as not found, and the reference taken above is released on
  // this path.
  if (!dispatch_command(shell.commands(), shell.app(), std::move(call))) {
    answer_error(request, not_found_error(name));
    g_object_unref(request);
  }
}

}  // namespace

void register_ipc_scheme(WebKitWebContext* context, Shell& shell) {
  std::string scheme(kIpcScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_ipc_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace quenvar
