/*
 * Keeps a constant table of SHA-256 digests and finds a row by the digest of an input file. Tests
 * can walk the whole table through PinnedConversions or look up one file with FindPin; both give
 * access to the same static rows. Rows with a record count can be made again from count and seed,
 * while rows with 0, 0 describe in words how their input comes about. Rows can also chain: what
 * plyconva makes of the 40 sample records is itself the input of the last row, so converting a
 * file a second time is pinned as well.
 */
#include "pinned_conversions.h"

#include <algorithm>
#include <iterator>

namespace pins {

namespace {

// Taken once from the programs as they stood when the rows were added; the
// hand-built fixture's converted bytes are also written out byte by byte
// from the layouts' tables in pinned_conversions_test.cpp. A sample file
// is what `make-players FILE COUNT SEED` writes with the first two bytes
// of every record set to EF BE, so each row can be checked with the
// programs and sha256sum. A row that stops matching means a tool now
// writes other bytes: find out why before touching the row.
constexpr PinnedConversion Pins[] = {
    {"3 sample records, seed 8", 3, 8,
     "3d30b059153228cdfe7109e856f6e2ac5b27a159774e5824ae6b5ebe304fa860",
     "96e372f9e2d0d214700c7ff07bbcd410abe3abf098846f1231e2eed7fb1a23ea",
     "e6c6f11bd7ab5e5d1a6694a995c7d049d4cee41d4cd6636440fbaa8ba7bde677"},
    {"the hand-built fixture, as plyconva's (Code476 22 in its last entry)", 0, 0,
     "cfa7319afd2e6d970f6a13b22396fe19edb19f252850ce55ba2ac7a213439b1b",
     "50c471a176e81fd6e0636e03e6547f437927bbbb1ec7d224addf6c6793575eef",
     ""},
    {"the hand-built fixture, as plyconvb's", 0, 0,
     "e95cc99d1891b889c77bb75a038b65369ea6f58dd2905669dfe6164fb87fd3ab",
     "",
     "b829de12ecf4c85e3bc14cee00fc38ea16b761409bb415f818d026cd3d152190"},
    {"1 sample record, seed 7", 1, 7,
     "092bbe4f5a1b0a8a66cc62e69cb8ce77fa72b5371be2e318bc6545c61bf8abcd",
     "48f0747cccba34f26cccb9d9346b075b02d4d1321c54fbf728b3e296eafe76cc",
     "ed82722f814cc34ffb5c7cae9223e3978cbf8ac2664318f6ba4f2eb9538c358c"},
    {"2 sample records, seed 7", 2, 7,
     "9d8d81759a2d2560e9a1fb850b856e305feb2465f272da95ce4ed9891fe2a353",
     "a6ef6c7a85b1e65b0618b7ed36a3b5c8ee193674e0c53bfdb92a25f683d71651",
     "8d6be1d9480427fad165afef38a38c44d088dc63b21167e2a0f0028ad28c3d74"},
    {"3 sample records, seed 7", 3, 7,
     "798e06c4d5b0cd947c512f38f2b12b5e259f1aaac0481a34d9f2886852af2869",
     "93f2f959428302be56322b86224b2d54c45c8fe0369dc8709769db75010cc880",
     "089e1f2a39d6f2fa976c8d1618a85633ea82d2e7343b3dcac89604a962ac2272"},
    {"4 sample records, seed 7", 4, 7,
     "7d9f01c9d55ff0732df89e65e962ee6459f43bbc527a562529209a00897bbe38",
     "fe60d07b47f8cbb284a3285f02817f25e9fa22f239319a621e0607bd1112eaa1",
     "0a0605eb592c0c03457be266408f28d1c26775d98181f427a343e2fcd9d3ec48"},
    {"5 sample records, seed 7", 5, 7,
     "46f95ae05fddf75a195cd43297c9e03a998d256594bf88e8d27115232e40706f",
     "3cc24aaef10d7961e90398bce6992c69131ddff4e6619bc05c68e6a0e1327f95",
     "77d4ec7c7b638a432fe6a23daa711d6ee58e3f6cc1711dbb427e20dc51b873ef"},
    {"6 sample records, seed 7", 6, 7,
     "1a37b4124e6443e20bff015b110eacb1ab7e7043693cf216d29a399061002e30",
     "a55d28798396d05edd2c3cd500c714cb01ebe27abab1a0994db7c90288974e4a",
     "77581f31d9c7bf7b1b72866f63a6c35262ee61fce12e91c92d67e56d073b31b9"},
    {"7 sample records, seed 7", 7, 7,
     "7038d9088e8c75b374d59335225c9965a71e62b4a463c4b9d6bc12adc8d1c20b",
     "be9cca834d8a2d3fa9e6677eae7f899add62bab614d79a89a5370f43d9b5b7d0",
     "d2c5f98adc679ca7cda5ad596b2e289c36d8a51a4642a0871b2f9df6019b70da"},
    {"10 sample records, seed 7", 10, 7,
     "33cf1aa8cd17f85b17377fc427e1da31d46bc20ebe4eed55642cd61a17f5f427",
     "c67e0fbb0532e646005b16ea70d44f4ed8dc33b2862a2dce3f02cdbcd420824e",
     "8082671cea9db673e48d44515058384f4c242b011413ea818070532b2759628c"},
    {"20 sample records, seed 7", 20, 7,
     "139b05bc9c2fd85edb18c3a0fbbdc028371e991754d1bdca09a3943e478a5a7a",
     "cded9cffcfa5299edcff0ced211c8b93cca578cfb5364c2703dffab3fe26987a",
     "7959e0d76e0f09e5819a9b206d9f8cd9f38d5d8df535bee2cb4af8df8b91dd6c"},
    {"40 sample records, seed 7", 40, 7,
     "fd0f36ebb2e524cd8a3919c373272a5f70bd4471d455289295397caca7639ab7",
     "127c9412b1e009de3017134771f37320bc3e60ef7275a45e5e5e4542943d5318",
     "3f25b027daf5abf599bfae1334d433f81699526bc2c58de32aefa7238398abc4"},
    {"300 sample records, seed 7", 300, 7,
     "47086f761d718126ab8a26b532eacfd946616903f9fb70a6663c1729e8363b1d",
     "edcfc3d174bfcfa6fc36226f1f4e6d36f17f5a7e7ca1e5c51eef3cd9216e8091",
     "541756603b705ab9b21ccd8fd7f11b4b9dc4d330ce0f5e31faf0d4ee90047592"},
    {"447 sample records, seed 7", 447, 7,
     "79ca834e272911c07c4043bb17fe3f7b008a6482d89d5d30a9bf1f8d1f9ac8d8",
     "6e73f09f15313c0c51751ac9a78f177b40853d5d7cfc626ea75e84543ca22896",
     "c76d46301b7ac2932d006a9f8c304a2cff96b8e58e96895db61300a751f4127f"},
    {"1000 sample records, seed 7", 1000, 7,
     "335310a1636b700701cd5c2d1b7734d4847a97cdf2a6ee5b5a6929c3e6993033",
     "9f372b6f31b4f91df51fc132906b5529093ec548460c34cd6705b5190edf71a2",
     "6642e56526252f19db39090a931e7863303456a694f969e57d34f4edd5010731"},
    {"the 6 sample records (seed 7) as plyconva converts them, record 4 then replaced by sample record 4 of seed 99", 0, 0,
     "6345ccde814648cb5a3ea38efd16401df59750b438b9fb51685a229322a3e793",
     "716f806205412937ea0152d27881add031b287b202727b5d9ae1e507d36ddc7f",
     ""},
    {"the 40 sample records (seed 7) as plyconva converts them", 0, 0,
     "127c9412b1e009de3017134771f37320bc3e60ef7275a45e5e5e4542943d5318",
     "b22769bc0f51d9245b98c0575dc7c62817ef6bec0b090029fa017405768f5c33",
     ""},
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run and the caller owns
// nothing. Its length comes from the array, so a new row needs no other change here. Rows come in
// the order they are written, and some have an empty output digest, which a caller walking them
// must check before comparing.
std::span<const PinnedConversion> PinnedConversions() { return Pins; }

// Scans the table from the top and compares the text exactly. The digests are stored in lower-case
// hex, so the same digest in capitals, or with a file name after it as sha256sum prints it, finds
// nothing. The first match wins: a second row with the same input digest would never be returned.
// The pointer leads into the static table and must not be freed.
const PinnedConversion* FindPin(const std::string& inputSha256) {
    // Comparing a std::string with the row's const char* compares characters, not addresses.
    // Output digests are not searched: the digest starting 127c9412 is found because the last row
    // has it as its input, while b22769bc, which is just an output, gives nullptr.
    const auto* pin = std::find_if(std::begin(Pins), std::end(Pins),
                                   [&](const PinnedConversion& p) { return inputSha256 == p.InputSha256; });
    // The end of the array is no row, so it must be turned into nullptr before a caller could read
    // through it.
    return pin == std::end(Pins) ? nullptr : pin;
}

}  // namespace pins
