// libFuzzer entry point over store receipts as the development server checks them: the input is
// a receipt document, optionally followed by a line "@@" and the redeem command's parameter list
// as JSON text. The receipt goes out base64-encoded in a signed redeem batch for transaction
// "fuzz-1" of the 500 gold pack; the parameter list, when given, in a second batch of its own.
// Every batch must get a JSON reply, and the server must answer the sync that follows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "../devserver/src/Service.h"
#include "../devserver/src/Util.h"
#include "qv/build_paths.h"

namespace {

constexpr const char* kSecret = "fuzz";
std::optional<devserver::Fixtures> gFixtures;

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

devserver::Response post(devserver::Service& service, const std::string& body) {
    devserver::Request r;
    r.method = "POST";
    r.target = "/index.php/json_gateway?svc=BatchController.call";
    r.path = "/index.php/json_gateway";
    r.query = "svc=BatchController.call";
    const std::string stamp = "1700000000";
    r.headers = {{"x-timestamp", stamp}, {"x-signature", devserver::hmacMd5Hex(kSecret, stamp + "BatchController.call" + body)}};
    r.body = body;
    return service.handle(r);
}

// A reply that is not JSON, or a server error, is a fault of the server.
void expectAnswered(const devserver::Response& r) {
    if (r.status >= 500 || devserver::Json::parse(r.body, nullptr, false).is_discarded()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    gFixtures = devserver::Fixtures::load(std::string(qv::build::kSourceDir) + "/tools/devserver/fixtures", &error,
                                          qv::build::kDevServerGeneratedDir);
    if (!gFixtures) {
        std::fprintf(stderr, "fuzz-receipts: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find("\n@@\n");
    const std::string_view receipt = input.substr(0, split);
    devserver::Service service(*gFixtures, kSecret, "salt");
    const std::string session = R"([{"_explicitType":"QVServerCommandSession"},[)";
    const std::string command = R"({"_explicitType":"Command","service":"iap.purchase","method":"redeem_ios","sequence_num":1,"params":)";
    expectAnswered(post(service, session + command + R"([")" + base64(receipt) + R"(",500,"qv.gold.500","fuzz-1","2026-12-14 11:00:00"]}]])"));
    if (split != std::string_view::npos) expectAnswered(post(service, session + command + std::string(input.substr(split + 4)) + "}]]"));
    const auto sync = post(service, session + R"({"service":"players.players","method":"sync","params":[],"sequence_num":2}]])");
    if (sync.status != 200) std::abort();
    return 0;
}
