// The body is classified by its first non-blank byte: '{' is read as a JSON error object, '<' as
// an XML error document (whichever of the awsQuery, ec2 and S3 shapes it has: the first Code,
// Message and RequestId/RequestID elements are taken), anything else is ignored. The code may
// also come from the X-Amzn-ErrorType header: first choice for restJson1, fallback for the rest.
// Codes are cleaned as the SDKs do ("ns#Code:http://..." becomes "Code"), and without any code
// the HTTP status stands in ("503").

#include "aws/protocol/error_parser.h"

#include <string_view>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "aws/protocol/json_document.h"
#include "aws/protocol/xml_reader.h"

namespace tv::aws {

namespace {

std::string cleanCode(std::string_view code) {
  if (auto colon = code.find(':'); colon != std::string_view::npos) code = code.substr(0, colon);
  if (auto hash = code.rfind('#'); hash != std::string_view::npos) code.remove_prefix(hash + 1);
  auto first = code.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = code.find_last_not_of(" \t");
  return std::string(code.substr(first, last - first + 1));
}

std::string jsonText(const nlohmann::json& body, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    auto it = body.find(key);
    if (it != body.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  }
  return {};
}

void readJsonError(std::string_view body, AwsErrorInfo& info, std::string& bodyCode) {
  auto document = json::parseDocument(body);
  if (!document || !document->is_object()) return;
  const nlohmann::json& parsed = *document;
  bodyCode = jsonText(parsed, {"__type", "code", "Code"});
  info.message = jsonText(parsed, {"message", "Message", "errorMessage"});
}

pugi::xml_node firstElement(const pugi::xml_node& root, std::string_view name) {
  if (root.type() == pugi::node_element && xml::localName(root) == name) return root;
  return root.find_node(
      [name](pugi::xml_node n) { return n.type() == pugi::node_element && xml::localName(n) == name; });
}

std::string elementText(const pugi::xml_node& root, std::string_view name) {
  pugi::xml_node node = firstElement(root, name);
  return node ? std::string(node.text().get()) : std::string();
}

void readXmlError(std::string_view body, AwsErrorInfo& info, std::string& bodyCode) {
  pugi::xml_document doc;
  if (!doc.load_buffer(body.data(), body.size())) return;
  pugi::xml_node root = doc.document_element();
  if (!root) return;
  bodyCode = elementText(root, "Code");
  info.message = elementText(root, "Message");
  info.request_id = elementText(root, "RequestId");
  if (info.request_id.empty()) info.request_id = elementText(root, "RequestID");
}

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

}  // namespace

AwsErrorInfo parseErrorResponse(Protocol protocol, const HttpResponse& response) {
  AwsErrorInfo info;
  std::string bodyCode;
  std::string_view body = response.body;
  if (auto first = body.find_first_not_of(" \t\r\n"); first != std::string_view::npos) {
    body.remove_prefix(first);
    if (body.front() == '{')
      readJsonError(body, info, bodyCode);
    else if (body.front() == '<')
      readXmlError(body, info, bodyCode);
  }

  std::string headerCode = response.header("x-amzn-errortype").value_or("");
  bool headerFirst = protocol == Protocol::RestJson1;
  info.code = cleanCode(headerFirst && !headerCode.empty() ? headerCode : bodyCode);
  if (info.code.empty()) info.code = cleanCode(headerFirst ? bodyCode : headerCode);

  if (info.request_id.empty()) {
    for (std::string_view name : {"x-amzn-requestid", "x-amz-request-id"}) {
      if (auto id = response.header(name); id && !id->empty()) {
        info.request_id = *id;
        break;
      }
    }
  }

  if (info.code.empty()) {
    info.code = std::to_string(response.status);
    if (info.message.empty()) info.message = std::string(reasonPhrase(response.status));
  }
  return info;
}

}  // namespace tv::aws
