/*
 * Table-driven tests of parseErrorResponse. Each row gives a protocol, a status, headers and a
 * body, and the code, message and request ID that must come out. One parameterized test builds an
 * HttpResponse from the row, parses it and compares the three fields. The rows cover the JSON and
 * XML shapes, the order in which header and body are consulted, and bodies that yield no code at
 * all.
 */
#include "aws/protocol/error_parser.h"

#include <gtest/gtest.h>

namespace tv::aws {
namespace {

// Rows are brace-initialized by position, so a change in the order of these members must be
// carried through the whole table.
struct ErrorCase {
  // Becomes the last part of the test's name. GoogleTest wants such names unique and made of
  // letters and digits, without spaces or dashes.
  const char* name;
  // Changes the outcome only through RestJson1, which tries the header's code before the body's.
  // The body's format is sniffed, so an AwsJson1_1 row may hold XML.
  Protocol protocol;
  // Reaches the result only when neither body nor header gives a code: 502 with plain text yields
  // code "502" and message "Bad Gateway".
  int status;
  // The spelling varies on purpose across rows, such as X-Amzn-ErrorType and x-amzn-errortype. The
  // parser asks in lower case, so the rows pass only if header lookup ignores case.
  HttpHeaders headers;
  const char* body;
  // An empty string here means the field must be empty, not that it is ignored. In TruncatedJson
  // the header supplies the code, so the status phrase is not filled in and the message stays "".
  AwsErrorInfo expected;
};

// Empty fixture: the parser is a free function, so the rows share no state and need no set-up.
class ParseErrorResponseTest : public ::testing::TestWithParam<ErrorCase> {};

// Runs once per row, under names such as
// Recorded/ParseErrorResponseTest.ReadsCodeMessageAndRequestId/PlainTextBody.
TEST_P(ParseErrorResponseTest, ReadsCodeMessageAndRequestId) {
  const ErrorCase& c = GetParam();
  // Also filled by position, so it relies on HttpResponse starting with status, headers and body
  // in that order.
  AwsErrorInfo info = parseErrorResponse(c.protocol, HttpResponse{c.status, c.headers, c.body});
  // EXPECT rather than ASSERT lets one run report a mismatch in each of the three fields. Codes
  // are compared after cleaning: "com.amazon.coral.service#ExpiredTokenException" must arrive as
  // "ExpiredTokenException", and a header value loses everything from its first colon.
  EXPECT_EQ(info.code, c.expected.code);
  EXPECT_EQ(info.message, c.expected.message);
  // An ID in an XML body wins over the header: QueryErrorResponse carries "header-id" and
  // "c6104cbe" and expects the latter. The parser takes no ID from JSON bodies, so those rows
  // expect the header's, or "" without one.
  EXPECT_EQ(info.request_id, c.expected.request_id);
}

// Bodies as moto 5.2.1 and the real services send them.
INSTANTIATE_TEST_SUITE_P(
    Recorded, ParseErrorResponseTest,
    ::testing::Values(
        ErrorCase{
            "AwsJsonBodyWithBothMessageKeys",
            Protocol::AwsJson1_1,
            400,
            {{"X-Amzn-Errortype", "ClusterNotFoundException"}, {"x-amzn-requestid", "ik1G6c"}},
            R"({"__type": "ClusterNotFoundException", "message": "Cluster not found.", "Message": "Cluster not found."})",
            {"ClusterNotFoundException", "Cluster not found.", "ik1G6c"}},
        ErrorCase{
            "AwsJsonCapitalMessage",
            Protocol::AwsJson1_1,
            400,
            {{"x-amzn-RequestId", "5PWu"}},
            R"({"__type": "AccountNotFoundException", "Message": "You specified an account that doesn't exist."})",
            {"AccountNotFoundException", "You specified an account that doesn't exist.", "5PWu"}},
        ErrorCase{"AwsJsonNamespacedCodeIsCleaned",
                  Protocol::AwsJson1_0,
                  400,
                  {{"x-amzn-RequestId", "r1"}},
                  R"({"__type": "com.amazon.coral.service#ExpiredTokenException", "message": "expired"})",
                  {"ExpiredTokenException", "expired", "r1"}},
        ErrorCase{
            "AwsJsonCodeOnlyInHeader",
            Protocol::AwsJson1_1,
            400,
            {{"X-Amzn-ErrorType", "ValidationException:http://internal.amazon.com/coral/com.amazon.coral.validate/"}},
            R"({"message": "bad input"})",
            {"ValidationException", "bad input", ""}},
        ErrorCase{"RestJsonHeaderWithoutType",
                  Protocol::RestJson1,
                  404,
                  {{"X-Amzn-ErrorType", "ResourceNotFoundException"}, {"x-amzn-requestid", "WZtU"}},
                  R"({"clusterName": null, "message": "No cluster found for name: nope."})",
                  {"ResourceNotFoundException", "No cluster found for name: nope.", "WZtU"}},
        ErrorCase{"RestJsonHeaderBeatsBody",
                  Protocol::RestJson1,
                  400,
                  {{"x-amzn-errortype", "InvalidParameterException"}},
                  R"({"code": "Other", "message": "m"})",
                  {"InvalidParameterException", "m", ""}},
        ErrorCase{"RestJsonBodyCode",
                  Protocol::RestJson1,
                  400,
                  {},
                  R"({"Code": "BadRequestException", "Message": "m"})",
                  {"BadRequestException", "m", ""}},
        ErrorCase{
            "QueryErrorResponse",
            Protocol::AwsQuery,
            403,
            {{"x-amzn-requestid", "header-id"}},
            R"(<ErrorResponse xmlns="https://sts.amazonaws.com/doc/2011-06-15/"><Error><Type>Sender</Type><Code>AccessDenied</Code><Message>User is not authorized</Message></Error><RequestId>c6104cbe</RequestId></ErrorResponse>)",
            {"AccessDenied", "User is not authorized", "c6104cbe"}},
        ErrorCase{"Ec2CapitalRequestId",
                  Protocol::Ec2,
                  400,
                  {{"x-amzn-requestid", "DJu6"}},
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Response "
                  "xmlns=\"http://ec2.amazonaws.com/doc/2016-11-15\"><Errors><Error><Code>InvalidInstanceID.NotFound</"
                  "Code><Message>The instance ID 'i-12345678' does not "
                  "exist</Message></Error></Errors><RequestID>request-id</RequestID></Response>",
                  {"InvalidInstanceID.NotFound", "The instance ID 'i-12345678' does not exist", "request-id"}},
        ErrorCase{
            "S3ErrorWithExtraChildren",
            Protocol::RestXml,
            404,
            {{"x-amzn-requestid", "iEEV"}},
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Error><Code>NoSuchBucket</Code><Message>The specified bucket "
            "does not "
            "exist</Message><BucketName>nobucket</BucketName><RequestId>iEEV</RequestId><HostId>9Gjj</HostId></Error>",
            {"NoSuchBucket", "The specified bucket does not exist", "iEEV"}},
        ErrorCase{"S3HeaderRequestId",
                  Protocol::RestXml,
                  403,
                  {{"x-amz-request-id", "S3ID"}},
                  "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>",
                  {"AccessDenied", "Access Denied", "S3ID"}},
        // moto answers IAM failures of JSON services with XML.
        ErrorCase{
            "XmlFromJsonService",
            Protocol::AwsJson1_1,
            403,
            {{"x-amzn-requestid", "hdr"}},
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ErrorResponse>\n  <Errors>\n    <Error>\n      "
            "<Code>AccessDenied</Code>\n      <Message>User: arn:aws:iam::123456789012:user/u is not authorized to "
            "perform: ecs:ListClusters</Message>\n    </Error>\n  </Errors>\n  "
            "<RequestId>7a62c49f</RequestId>\n</ErrorResponse>",
            {"AccessDenied", "User: arn:aws:iam::123456789012:user/u is not authorized to perform: ecs:ListClusters",
             "7a62c49f"}},
        ErrorCase{"Ec2AuthFailureAsErrorResponse",
                  Protocol::Ec2,
                  401,
                  {},
                  "<ErrorResponse><Errors><Error><Code>AuthFailure</Code><Message>AWS was not able to validate the "
                  "provided access credentials</Message></Error></Errors><RequestId>x</RequestId></ErrorResponse>",
                  {"AuthFailure", "AWS was not able to validate the provided access credentials", "x"}},
        ErrorCase{"HtmlPageFallsBackToStatus",
                  Protocol::AwsJson1_0,
                  500,
                  {{"Content-Type", "text/html"}},
                  "<!doctype html>\n<html lang=en>\n<title>500 Internal Server Error</title>",
                  {"500", "Internal Server Error", ""}},
        ErrorCase{"EmptyBodyFallsBackToStatus",
                  Protocol::RestXml,
                  503,
                  {{"x-amz-request-id", "E1"}},
                  "",
                  {"503", "Service Unavailable", "E1"}},
        ErrorCase{"PlainTextBody", Protocol::AwsJson1_1, 502, {}, "upstream connect error", {"502", "Bad Gateway", ""}},
        ErrorCase{"TruncatedJson",
                  Protocol::AwsJson1_1,
                  400,
                  {{"X-Amzn-ErrorType", "ThrottlingException"}},
                  R"({"__type": "Thrott)",
                  {"ThrottlingException", "", ""}}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tv::aws
