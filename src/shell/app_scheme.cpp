// The application origin: every request is answered from the embedded asset table, pages with
// their own nonces and policy.

#include <cstring>

#include "src/shell/asset_server.h"
#include "src/shell/shell.h"

namespace quenvar {
namespace {

// Answers one scheme request with the given status, content type, optional policy header and body.
void finish(WebKitURISchemeRequest* request, guint status, const std::string& content_type,
            std::string body, const std::optional<std::string>& policy) {
  // The memory stream borrows the string's bytes without a destroy function. Attaching the string
  // as "body" data deletes it only when the stream is finalized, so the bytes outlive the
  // response.
  auto* owned = new std::string(std::move(body));
  GInputStream* stream = g_memory_input_stream_new_from_data(
      owned->data(), static_cast<gssize>(owned->size()),
      nullptr);
  g_object_set_data_full(G_OBJECT(stream), "body", owned,
                         [](gpointer p) { delete static_cast<std::string*>(p); });
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(owned->size()));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These release only this function's references; WebKit keeps its own for as long as it needs
  // them.
  g_object_unref(response);
  g_object_unref(stream);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const Shell& shell = *static_cast<const Shell*>(data);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  // A null path becomes "", which serve_asset answers with the index page. No asset is a 500 with
  // plain text and no policy header.
  auto response = serve_asset(*shell.context().assets, shell.context().policy, path ? path : "",
                              random_nonce);
  if (!response) {
    finish(request, 500, "text/plain", "damaged embedded asset", std::nullopt);
    return;
  }
  finish(request, 200, response->content_type, std::move(response->body),
         response->content_security_policy);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, Shell& shell) {
  std::string scheme(kAppScheme);
  // The shell is passed with no destroy notify, so it must outlive the web context.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_app_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking the scheme secure lets its pages be treated like https pages in WebKit's security
  // checks.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace quenvar
