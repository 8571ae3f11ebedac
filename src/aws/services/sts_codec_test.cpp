#include "aws/services/sts_codec.h"

#include <gtest/gtest.h>

namespace tv::aws::sts {
namespace {

using namespace std::chrono;

const char* kFormType = "application/x-www-form-urlencoded; charset=utf-8";

TEST(StsCodecTest, EncodesAssumeRoleWithOnlyTheFieldsSet) {
  AssumeRoleRequest request;
  request.RoleArn = "arn:aws:iam::123456789012:role/Audit";
  request.RoleSessionName = "qd-aws-scan-1-eu-west-1";
  OperationRequest minimal = encodeAssumeRole(request);
  EXPECT_EQ(minimal.name, "AssumeRole");
  EXPECT_EQ(minimal.method, "POST");
  EXPECT_EQ(minimal.path, "/");
  EXPECT_FALSE(minimal.is_unsigned);
  EXPECT_EQ(minimal.headers, (HttpHeaders{{"Content-Type", kFormType}}));
  EXPECT_EQ(minimal.body,
            "Action=AssumeRole&Version=2011-06-15&RoleArn=arn%3Aaws%3Aiam%3A%3A123456789012%3Arole%2FAudit"
            "&RoleSessionName=qd-aws-scan-1-eu-west-1");

  request.RoleSessionName = "inv";
  request.DurationSeconds = 3600;
  request.ExternalId = "ext id/+=";
  request.SerialNumber = "arn:aws:iam::1:mfa/u";
  request.TokenCode = "123456";
  OperationRequest full = encodeAssumeRole(request);
  // botocore writes the space as '+'; both decode alike, %20 keeps signing simple.
  EXPECT_EQ(full.body,
            "Action=AssumeRole&Version=2011-06-15&RoleArn=arn%3Aaws%3Aiam%3A%3A123456789012%3Arole%2FAudit"
            "&RoleSessionName=inv&DurationSeconds=3600&ExternalId=ext%20id%2F%2B%3D"
            "&SerialNumber=arn%3Aaws%3Aiam%3A%3A1%3Amfa%2Fu&TokenCode=123456");
}

TEST(StsCodecTest, EncodesWebIdentityUnsigned) {
  OperationRequest request = encodeAssumeRoleWithWebIdentity({.RoleArn = "arn:aws:iam::123456789012:role/Web",
                                                              .RoleSessionName = "ss",
                                                              .WebIdentityToken = "eyJ.a-b_c~d",
                                                              .DurationSeconds = 900});
  EXPECT_EQ(request.name, "AssumeRoleWithWebIdentity");
  EXPECT_TRUE(request.is_unsigned);
  EXPECT_EQ(request.headers, (HttpHeaders{{"Content-Type", kFormType}}));
  EXPECT_EQ(request.body,
            "Action=AssumeRoleWithWebIdentity&Version=2011-06-15&RoleArn=arn%3Aaws%3Aiam%3A%3A123456789012%3Arole%2FWeb"
            "&RoleSessionName=ss&WebIdentityToken=eyJ.a-b_c~d&DurationSeconds=900");
}

HttpResponse ok(std::string body) { return HttpResponse{200, {{"Content-Type", "text/xml"}}, std::move(body)}; }

// As moto 5.2.1 answers (microseconds in Expiration, PackedPolicySize present).
constexpr const char* kMotoAssumeRole =
    R"(<AssumeRoleResponse xmlns="https://sts.amazonaws.com/doc/2011-06-15/"><AssumeRoleResult><Credentials>)"
    R"(<AccessKeyId>ASIARTXV5AHDWXKFGOFQ</AccessKeyId><SecretAccessKey>Ej3R/ARDCtnGJv0eaHZBxOZVggJidHyZ+1fwx1Ff</SecretAccessKey>)"
    R"(<SessionToken>FQoGZXIvYXdzEBYaD3rDHp==</SessionToken><Expiration>2026-12-15T06:12:18.421816Z</Expiration></Credentials>)"
    R"(<AssumedRoleUser><AssumedRoleId>AROA3X42LBCDDRTDWDS3G:ss</AssumedRoleId><Arn>arn:aws:sts::111111111111:assumed-role/x/ss</Arn>)"
    R"(</AssumedRoleUser><PackedPolicySize>6</PackedPolicySize></AssumeRoleResult><ResponseMetadata>)"
    R"(<RequestId>VEOJbc6C</RequestId></ResponseMetadata></AssumeRoleResponse>)";

TEST(StsCodecTest, DecodesAssumeRoleCredentials) {
  auto decoded = decodeAssumeRole(ok(kMotoAssumeRole));
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_TRUE(decoded->Credentials);
  const sts::Credentials& credentials = *decoded->Credentials;
  EXPECT_EQ(credentials.AccessKeyId, "ASIARTXV5AHDWXKFGOFQ");
  EXPECT_EQ(credentials.SecretAccessKey, "Ej3R/ARDCtnGJv0eaHZBxOZVggJidHyZ+1fwx1Ff");
  EXPECT_EQ(credentials.SessionToken, "FQoGZXIvYXdzEBYaD3rDHp==");
  EXPECT_EQ(credentials.Expiration,
            Timestamp(sys_days(2026y / December / 15) + 6h + 12min + 18s + microseconds(421816)));
}

TEST(StsCodecTest, DecodesWebIdentityCredentialsInReorderedElements) {
  auto decoded = decodeAssumeRoleWithWebIdentity(ok(
      R"(<AssumeRoleWithWebIdentityResponse><AssumeRoleWithWebIdentityResult><Provider>accounts.google.com</Provider>)"
      R"(<Credentials><Expiration>2011-07-15T23:28:33.359Z</Expiration><SessionToken>tok</SessionToken>)"
      R"(<SecretAccessKey>secret</SecretAccessKey><AccessKeyId>ASIAEXAMPLE</AccessKeyId></Credentials>)"
      R"(</AssumeRoleWithWebIdentityResult></AssumeRoleWithWebIdentityResponse>)"));
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_TRUE(decoded->Credentials);
  EXPECT_EQ(decoded->Credentials->AccessKeyId, "ASIAEXAMPLE");
  EXPECT_EQ(decoded->Credentials->Expiration,
            Timestamp(sys_days(2011y / July / 15) + 23h + 28min + 33s + milliseconds(359)));
}

TEST(StsCodecTest, ResultWithoutCredentialsIsLeftToTheCaller) {
  auto decoded = decodeAssumeRole(ok("<AssumeRoleResponse><AssumeRoleResult/></AssumeRoleResponse>"));
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_FALSE(decoded->Credentials);
}

TEST(StsCodecTest, RejectsMalformedAnswers) {
  struct Case {
    const char* body;
    const char* error;
  };
  for (const Case& c : {
           Case{"", "empty response body"},
           Case{"<html><body>Proxy error</body></html>", "the body is an HTML page"},
           Case{"<GetCallerIdentityResponse/>", "missing AssumeRoleResult element"},
           Case{"<AssumeRoleResponse><AssumeRoleResult><Credentials>",
                "invalid XML: Start-end tags mismatch at offset 50"},
           Case{"<AssumeRoleResponse><AssumeRoleResult><Credentials><AccessKeyId>A</AccessKeyId><SessionToken>t"
                "</SessionToken><Expiration>2026-12-15T06:12:18Z</Expiration></Credentials></AssumeRoleResult>"
                "</AssumeRoleResponse>",
                "Credentials has no SecretAccessKey"},
           Case{"<AssumeRoleResponse><AssumeRoleResult><Credentials><AccessKeyId>A</AccessKeyId><SecretAccessKey>s"
                "</SecretAccessKey><SessionToken>t</SessionToken><Expiration>tomorrow</Expiration></Credentials>"
                "</AssumeRoleResult></AssumeRoleResponse>",
                "element \"Expiration\": invalid timestamp \"tomorrow\""},
           Case{"<ErrorResponse><Error><Code>AccessDenied</Code><Message>no</Message></Error></ErrorResponse>",
                "the body is an error: AccessDenied: no"},
       }) {
    auto decoded = decodeAssumeRole(ok(c.body));
    ASSERT_FALSE(decoded) << c.body;
    EXPECT_EQ(decoded.error().text(), c.error) << c.body;
  }
}

}  // namespace
}  // namespace tv::aws::sts
