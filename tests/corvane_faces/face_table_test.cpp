// The table: every face through every fault, against one cloudsim.
#include <QApplication>
#include <memory>
#include <ostream>

#include "tests/corvane_faces/face_table.h"

namespace faces {
namespace {

std::vector<Face> AllFaces() {
    std::vector<Face> all;
    // Each area's vector is a temporary that lives until its inner loop ends, so its faces can be
    // moved out.
    for (auto area : {ListFaces, MessageFaces, SettingsFaces, LoginFaces})
        for (Face& face : area())
            all.push_back(std::move(face));
    return all;
}

// Made at the first call from a test body and then shared, so merely listing the tests starts no
// server.
test_support::Cloudsim& TheCloudsim() {
    static test_support::Cloudsim sim;
    return sim;
}

class FaceTable : public ::testing::TestWithParam<Face> {};

TEST_P(FaceTable, ShowsTheAnswerOrASaidFailureAndTheAnswerOnceHealed) {
    const Face& face = GetParam();
    test_support::Cloudsim& sim = TheCloudsim();
    ASSERT_TRUE(sim.ok()) << sim.error();
    for (const Fault& fault : Faults()) {
        const Expect expect = face.expect_for ? face.expect_for(fault) : Expected(face.kind, fault);
        SCOPED_TRACE(std::string("fault ") + fault.name + ": expected " + ExpectName(expect));
        // Made anew for each fault and destroyed before the next, since its destructor clears
        // globals that the next constructor sets.
        FaceEnv env(sim, face.targets, fault);
        face.check(env, expect);
        if (HasFatalFailure()) return;
    }
}

// gtest needs these names to be unique and made of letters, digits or underscores.
std::string FaceName(const ::testing::TestParamInfo<Face>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Faces, FaceTable, ::testing::ValuesIn(AllFaces()), FaceName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FaceTable);

}  // namespace

void PrintTo(const Face& face, std::ostream* os) {
    *os << face.name;
}

}  // namespace faces

int main(int argc, char** argv) {
    // Has to exist before any widget is made, and outlives all the tests.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
