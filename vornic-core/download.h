#pragma once
// One file transfer: a request, a sink that receives the body, and validators that check it.
// The HTTP status is checked before any body byte reaches the sink (an error page is never
// stored); the sink is committed only after every validator passes; any failure or a stop
// request aborts the sink. File bodies are not cut by a whole-request time-out: they fail when
// they make no progress for the client's stall time-out.

#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "vornic-core/error.h"
#include "vornic-core/http_client.h"
#include "vornic-core/sink.h"
#include "vornic-core/validator.h"

namespace vornic::core {

struct Request {
  std::string url;
  std::vector<HttpHeader> headers;
};

// What a transfer saw, filled in whether it succeeded or not.
struct TransferReport {
  long status = 0;            // status of the last response, 0 when none arrived
  // The final response was accepted (a document: whatever its status) and its body began, so a
  // later failure happened while reading the body.
  bool body_started = false;
  std::uint64_t bytes = 0;    // body bytes handed to the sink
  std::string url;            // the address that answered last
};

// Errors: Network "request to {url} failed: {detail}" (before the body) or "reading the response
// from {url} failed: {detail}" (truncated, stalled, reset); HttpStatus "HTTP 404 Not Found for
// {url}"; Policy (the policy's own message, for any hop); Cancelled "download of {url}
// cancelled"; and the sink's and validators' own errors unchanged. {url} is the request's.
Result<void> download(const HttpClient& client, const Request& request, Sink& sink,
                      std::span<Validator* const> validators, std::stop_token stop = {},
                      TransferReport* report = nullptr);

// A document request through the same loop: any status enters the sink (the caller judges it
// from the report), the client's whole-request time-out applies instead of the stall time-out,
// and the validators see the declared length and every chunk, so a size cap stops the read as
// soon as it is passed. `response_headers` receives the final response's headers.
Result<void> fetch_document(const HttpClient& client, const Request& request, Sink& sink,
                            std::span<Validator* const> validators, std::stop_token stop = {},
                            TransferReport* report = nullptr,
                            std::vector<HttpHeader>* response_headers = nullptr);

}  // namespace vornic::core
