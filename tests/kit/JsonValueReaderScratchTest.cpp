#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kit/coding/XKDecoder.h"
#include "kit/coding/XKJsonValueReader.h"
#include "kit/coding/XKValueCoding.h"

using platform::Value;

namespace {

Value byDelegates(std::string_view json, bool config) {
    XKJsonDecoder decoder(json);
    decoder.setUseConfigurationSemantics(config);
    XKDelegatePtr root = decoder.decode();
    return root ? root->takeDecodedValue() : Value();
}

// A configuration object past the size where a dictionary indexes its names, whose nulls take
// members out before and after that size, and bring some back at the end.
std::string largeConfiguration() {
    std::string s = "{";
    for (int i = 0; i < 30; ++i) s += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    s += "\"m3\":null,\"m20\":null,\"m3\":{\"back\":true},\"small\":{\"a\":1,\"b\":2,\"a\":null,\"c\":3,\"a\":4}}";
    return s;
}

}  // namespace

// Members taken out by a configuration's null, in small and large objects, are read directly and
// in the delegates' order.
TEST(JsonValueReaderScratch, ConfigurationNullsTakeMembersOutDirectly) {
    XKDecodeOptions config;
    config.useConfigurationSemantics = true;
    const std::string doc = largeConfiguration();
    const auto direct = xkReadJsonValueDirectly(doc, config);
    ASSERT_TRUE(direct);
    EXPECT_EQ(*direct, byDelegates(doc, true));
    EXPECT_FALSE(direct->contains("m20"));
    EXPECT_EQ(direct->dictionary().keys().back(), "small");
    EXPECT_EQ((*direct)["small"].dictionary().keys(), (std::vector<std::string>{"b", "c", "a"}));
}

// A dictionary is made with room for as many members as the last object at its depth had: objects
// larger and far smaller than the one before them, and the next document, read the same.
TEST(JsonValueReaderScratch, ObjectsOfChangingSizesAtOneDepthReadTheSame) {
    auto object = [](int members, const char* prefix) {
        std::string s = "{";
        for (int i = 0; i < members; ++i)
            s += std::string(i ? "," : "") + "\"" + prefix + std::to_string(i) + "\":\"" + std::string(20, 'v') + "\"";
        return s + "}";
    };
    const std::string doc = "[" + object(2, "a") + "," + object(40, "b") + "," + object(1, "c") + "," + object(3, "d") + "," +
                            object(30, "e") + "," + "{\"n\":" + object(5, "f") + ",\"m\":" + object(17, "g") + "}]";
    for (const bool config : {false, true}) {
        XKDecodeOptions o;
        o.useConfigurationSemantics = config;
        for (int round = 0; round < 2; ++round) {
            const auto direct = xkReadJsonValueDirectly(doc, o);
            ASSERT_TRUE(direct);
            EXPECT_EQ(*direct, byDelegates(doc, config));
            EXPECT_EQ((*direct)[1].dictionary().keys().back(), "b39");
            EXPECT_EQ((*direct)[2].size(), 1u);
        }
    }
}

// The reader reuses its scratch from one document to the next on a thread: a refused document
// leaves nothing behind for the next one, and threads decoding at once do not share it.
TEST(JsonValueReaderScratch, DocumentsAndThreadsDoNotShareScratch) {
    const std::vector<std::string> docs = {
        "{\"a\":[1,[2,{\"b\":\"x\"}]],\"c\":{\"d\":[true,null]}}",
        "{\"a\":[1,[2,{\"b\":\"x\"}]],\"c\":{\"d\":[true,nul",  // refused half way down
        "[[[[{\"deep\":[\"\\u00e9\"]}]]]]",
        largeConfiguration(),
    };
    std::vector<Value> expected;
    for (const auto& doc : docs) {
        try {
            expected.push_back(byDelegates(doc, false));
        } catch (const XKCodingException&) {
            expected.emplace_back("refused");
        }
    }
    auto decodeAll = [&](int rounds, std::vector<std::string>& failures) {
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t i = 0; i < docs.size(); ++i) {
                Value got;
                try {
                    got = xkDecodeJsonValue(docs[i]);
                } catch (const XKCodingException&) {
                    got = Value("refused");
                }
                if (got != expected[i]) failures.push_back(docs[i]);
            }
        }
    };
    std::vector<std::vector<std::string>> failures(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) threads.emplace_back([&, t] { decodeAll(200, failures[t]); });
    for (auto& th : threads) th.join();
    for (const auto& f : failures) EXPECT_TRUE(f.empty()) << f.front();
}
