// Whatever road a sensitive view takes onto the screen, its pixels never reach the uploaded video.
//
// Each case is recorded through the recording controller, the real frame recorder and its mask pass,
// stitched by the real merger and decoded from the file handed to the uploader. Sensitive views are
// painted in colours that occur nowhere else (magenta text on yellow), so every frame is checked
// twice: inside each sensitive rectangle that is on screen (inset 2 px) no pixel may be farther than
// the codec's tolerance from the mask colour, and nowhere in the frame may a pixel of the sensitive
// hues show, also dimmed or half blended.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "MaskingPreview/OnDeviceMaskingPreview.h"
#include "TovikSDK/Tovik.h"
#include "facade/TovikPrivate.h"
#include "core/SDKConfigManager.h"
#include "core/VideoFiles.h"
#include "core/config/ConfigurationModel.h"
#include "core/events/EventType.h"
#include "core/session/SessionTestSupport.h"
#include "devserver/FeedbackService.h"
#include "devtools/TovikDevToolManager.h"
#include "feedback/FeedbackContainerViewController.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/media/DisplayLink.h"
#include "platform/media/VideoTestSupport.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkSettings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "recording/TovikRecorder.h"
#include "recording/VideoRecorder.h"
#include "support/ConfigurationDocuments.h"
#include "support/DevServerEnvironment.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::Color;
using platform::Rect;
using platform::RunLoop;
using platform::View;
using testing::DecodedVideo;
using testing::Rgb;
using ViewPtr = std::shared_ptr<View>;

// A mask pixel passes when red is 11 to 71, green 16 to 76 and blue 31 to 91. Black fails on every
// channel, so an area that was merely left undrawn does not count as masked.
const Rgb kMask{41, 46, 61};
constexpr int kMaskTolerance = 30;  // per channel, after two H.264 generations (segment and stitch)

// The sensitive hues: yellow (the background) and magenta (the text), also seen through a dimming
// or half-transparent layer. Nothing else on these screens has a channel pair so far above the third.
bool isSensitiveHue(Rgb c) {
    // Pure yellow gives 255 - 0 = 255 in the first test and magenta the same in the second. Yellow
    // under half-transparent white is about (255, 255, 128) and still gives 127. Greys give 0 and
    // the mask colour is negative in both, so neither trips the threshold. A new cover colour for
    // a case has to stay under 90 as well.
    return std::min(c.r, c.g) - c.b > 90 || std::min(c.r, c.b) - c.g > 90;
}

bool nearMask(Rgb c) {
    return std::abs(c.r - kMask.r) <= kMaskTolerance && std::abs(c.g - kMask.g) <= kMaskTolerance &&
           std::abs(c.b - kMask.b) <= kMaskTolerance;
}

// Blue may reach 30 here, while a mask pixel needs at least 31, so no pixel counts as both blank
// and masked.
bool nearBlank(Rgb c) { return c.r <= kMaskTolerance && c.g <= kMaskTolerance && c.b <= kMaskTolerance; }

// These two colours are the ones isSensitiveHue looks for, so they have to change together. The
// default text is a grouped card number; cases that need a field to look harmless at first pass
// their own text.
std::shared_ptr<platform::TextField> sensitiveField(Rect frame, const std::string& text = "4111 1111 1111 1111") {
    auto field = std::make_shared<platform::TextField>(frame);
    field->setBackgroundColor(Color::fromBytes(255, 255, 0));
    field->textColor = Color::fromBytes(255, 0, 255);
    field->font = platform::Font::systemFont(26);
    field->setText(text);
    return field;
}

// The view's rectangle on the screen, which is where the frame shows it.
Rect onScreen(const ViewPtr& view) {
    // Converting to no view gives coordinates of the view's window, which equal frame coordinates
    // only when that window starts at the screen's origin. A field at (20, 40) in a window at (0,
    // 600) therefore has to end up at (20, 640).
    Rect r = view->convertRectToView(view->bounds(), nullptr);
    if (auto window = view->window()) {
        // A window shows the point at its bounds origin at its frame origin, so the shift is the
        // difference of the two. A view outside any window keeps its rectangle unshifted.
        r.origin.x += window->frame().origin.x - window->bounds().origin.x;
        r.origin.y += window->frame().origin.y - window->bounds().origin.y;
    }
    return r;
}

// Visits a view before its children and ignores a null root. The child list is copied after the
// visit, so a visitor may add or remove subviews without disturbing the loop.
void walk(const ViewPtr& root, const std::function<void(const ViewPtr&)>& visit) {
    if (!root) return;
    visit(root);
    for (const auto& s : std::vector<ViewPtr>(root->subviews())) walk(s, visit);
}

// A view that throws on every second time it is drawn.
class FlakyView : public View {
public:
    using View::View;
    void drawContent(platform::GraphicsContext&) override {
        // The count goes up even when the call throws, so drawing 0 succeeds, drawing 1 throws,
        // drawing 2 succeeds again, and so on across frames.
        if (draws++ % 2 == 1) throw std::runtime_error("drawing failed");
    }
    int draws = 0;
};

// A view that throws every time it is drawn.
class AlwaysThrowingView : public View {
public:
    using View::View;
    void drawContent(platform::GraphicsContext&) override { throw std::runtime_error("drawing failed"); }
};

// A view whose drawing leaves the context unbalanced: a state saved with a tiny clip and never
// restored, or a restore too many.
class UnbalancedView : public View {
public:
    // True selects the two surplus restores, false the save that is left open.
    UnbalancedView(Rect frame, bool extraRestore) : View(frame), extraRestore_(extraRestore) {}
    void drawContent(platform::GraphicsContext& context) override {
        if (extraRestore_) {
            // Neither restore has a save in this method, so they can pop states that the code
            // drawing the surrounding views had saved, and with them its position and clip.
            context.restoreGState();
            context.restoreGState();
            return;
        }
        // Without a matching restore, what is drawn later in the same context stays limited to one
        // point in this view's corner until someone else puts the state back.
        context.saveGState();
        context.clipToRect(Rect(0, 0, 1, 1));
    }

private:
    bool extraRestore_;
};

// A label in the sensitive colours.
std::shared_ptr<platform::Label> sensitiveLabel(Rect frame, const std::string& text) {
    // The cases that use this mark the container or window around the label, not the label itself,
    // so it is masked only if marking reaches descendants.
    auto label = std::make_shared<platform::Label>(frame);
    label->setBackgroundColor(Color::fromBytes(255, 255, 0));
    label->textColor = Color::fromBytes(255, 0, 255);
    label->font = platform::Font::systemFont(26);
    label->setText(text);
    return label;
}

// Passing no colour leaves the view clear. Several cases depend on that: such a view lies over a
// field, or holds one, without hiding what is behind it.
std::shared_ptr<View> plainView(Rect frame, std::optional<Color> colour) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(std::move(colour));
    return v;
}

// A small form: required stars, an optional e-mail, a long text.
const json kForm = {
    {"fb",
     {{"feedbackId", "mask-form"}, {"siteKey", "mask-site"}, {"publishedVersion", 1},
      {"feedbackTitle", "Tell us"},
      {"questions",
       json::array({{{"id", "stars"}, {"questionText", "Rate"}, {"questionType", "SCALED"}, {"required", true},
                     {"answers", json::array({{{"id", "s1"}}, {{"id", "s2"}}, {{"id", "s3"}}})}},
                    {{"id", "mail"}, {"questionText", "Mail"}, {"questionType", "CONTACT_INFO"}},
                    {{"id", "text"}, {"questionText", "Text"}, {"questionType", "OPENEND"}}})}}},
    {"meta", {{"ext-info", {{"submit", "Send"}, {"ok", "OK"}, {"poweredBy", "Powered by"}}}}}};

// One file handed to the uploader, along with its decoded frames, so the checks do not have to
// open the file again.
struct Upload {
    fs::path path;
    DecodedVideo video;
};

// The local server and the facade are shared by the whole suite, while the window, configuration,
// session and recorder state are rebuilt by SetUp. The test body calls TearDown and SetUp itself
// between its cases, so the pair must be repeatable within one test. The uploads and events are
// not cleared by it and keep growing from case to case.
class MaskingFailsClosed : public sessiontest::SessionFixture {
protected:
    static void SetUpTestSuite() {
        // The service has to exist before the environment, whose setup callback registers it with
        // the server.
        service_ = std::make_shared<devserver::FeedbackService>();
        env_ = new testsupport::DevServerEnvironment([](devserver::DevServer& server) { server.addService(service_); });
        // The library's hooks act only while the facade is initialized. Its configuration request
        // fails at once; each test installs its own configuration.
        for (const char* host : {"config.tovik.com:443", "config-dev.tovik.com:443"})
            platform::NetworkSettings::shared().setHostOverride(host, "127.0.0.1:1");
        // Runs after the host overrides, so the configuration request made at start already goes
        // to the local address. A facade that is already running is left as it is.
        if (!Tovik::mainInstance().initialized()) Tovik::initialize("mask-token", "mask-site");
    }
    static void TearDownTestSuite() {
        // The facade is shut down while the local server still exists; the service is released
        // after the server that uses it.
        Tovik::disable();
        delete env_;
        env_ = nullptr;
        service_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(env_->started());
        SessionFixture::SetUp();
        platform::Application::shared().resetForTesting();
        platform::Screen::resetMainScreen();
        OnDeviceMaskingPreview::sharedInstance().resetForTesting();
        window = std::make_shared<platform::Window>();
        screen = std::make_shared<platform::ViewController>();
        window->setRootViewController(screen);
        screen->view()->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        // Runs what showing the window queued, layout included, so that a case starts from a
        // settled screen.
        RunLoop::main().drain();

        service_->clear();
        // The id matches the feedbackId inside kForm and the mid of the feedback instance
        // configured below. The case that shows the form asks for it by that instance's projectId,
        // 91.
        service_->setForm("mask-form", kForm.dump());
        auto& config = SDKConfigManager::sharedInstance();
        // Saved before anything is overwritten, since the configuration manager is shared by the
        // process. TearDown puts these three values back.
        savedConfiguration_ = config.currentConfiguration();
        savedSite_ = config.siteId();
        savedToken_ = config.authToken();
        useCredentials();
        // Full scale, ten ticks a second; one feedback instance served by the local service.
        configuration = ConfigurationModel::initWithDictionary(testsupport::configurationDocumentWith(
            {{"replayConfig",
              {{"videoQualityParams",
                {{"params",
                  {{"default", json::array({{{"device", {"any"}}, {"fps", 10}, {"scale", 1.0}, {"bitRateMax", 4000000},
                                             {"bitRateFactor", 8.0}, {"interpolationQuality", "medium"}}})}}}}}}},
             {"feedbackConfig",
              {{"enabled", true}, {"repeatDaysAfterDecline", 1}, {"repeatDaysAfterSubmit", 1},
               {"instances", json::array({{{"projectId", 91}, {"mid", "mask-form"},
                                           {"datauri", "https://feedback.tovik.com/feedback/form"},
                                           {"posturi", "https://feedback.tovik.com/submit-feedback"},
                                           {"targetingnativeios", true}, {"disabled", false}}})}}}}));
        ASSERT_TRUE(configuration);
        config.setCurrentConfiguration(configuration);

        controller().resetForTesting();
        controller().resetMaskingRegistryForTesting();
        // The recorder's links to the rest of the library are replaced here: configuration, power
        // state, events and the uploader. Recording, masking and stitching stay real.
        VideoRecorder::Environment env;
        // Reads the member at each call, so the recorder sees the same object that the
        // configuration manager was given.
        env.currentConfiguration = [this] { return configuration; };
        env.lowPowerMode = [] { return false; };
        env.isPausedForService = [](unsigned) { return 999u; };
        env.sendSessionInternalProperties = [](const std::map<std::string, std::string>&) {};
        env.addEvent = [this](const std::shared_ptr<AbstractEvent>& event, std::uint64_t) {
            std::lock_guard lock(mutex_);
            events_.emplace_back(event->eventType(), event->t());
        };
        // Decoding happens inside the callback and before the entry is added, so a new entry means
        // that its frames are ready. The lock is taken only afterwards and is not held during the
        // decoding.
        env.uploadFileAtPath = [this](const fs::path& path) {
            Upload upload{path, testing::decodeVideo(path)};
            std::lock_guard lock(mutex_);
            uploads_.push_back(std::move(upload));
        };
        controller().setEnvironment(std::move(env));
        // Forcing a new session gives each case its own session id, and with it its own folder for
        // video files. The environment is already in place by now, so events of the recording land
        // in events_.
        manager().startOrResumeSessionForceNewSession(true);
        ASSERT_TRUE(manager().currentSession());
    }

    // The order matters: sources of new work are stopped first, then the run loop is pumped until
    // pending work is gone, and only then is shared state reset and the saved configuration
    // restored.
    void TearDown() override {
        // The hook that one case installs refers to local variables of the test body, so it is
        // removed before the run loop is pumped below.
        TovikRecorder::setHooksForTesting({});
        if (auto form = TovikPrivate::mainInstance().currentFeedback()) form->dismissCurrentFeedback();
        // Invalidating the display link stops further frame ticks, which would otherwise keep
        // arriving while the loop is pumped.
        if (auto recorder = controller().currentRecorder())
            if (auto link = recorder->displayLinkForTesting()) link->invalidate();
        RunLoop::main().runFor(1);
        // Waits up to 20 seconds for open requests to end, so that an answer meant for this case
        // does not arrive during the next one.
        RunLoop::main().runUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; }, 20);
        controller().resetForTesting();
        controller().resetMaskingRegistryForTesting();
        OnDeviceMaskingPreview::sharedInstance().resetForTesting();
        for (const auto& w : platform::Application::shared().windows()) w->setHidden(true);
        // This vector is what keeps the extra windows of a case alive after its arrange step has
        // returned, so they are released only here, once hidden.
        windows.clear();
        platform::Application::shared().resetForTesting();
        platform::Screen::resetMainScreen();
        auto& config = SDKConfigManager::sharedInstance();
        config.setCurrentConfiguration(savedConfiguration_);
        config.setSiteId(savedSite_);
        config.setAuthToken(savedToken_);
        SessionFixture::TearDown();
    }

    static VideoRecorder& controller() { return VideoRecorder::sharedInstance(); }

    // Used by SetUp and again by the case that restarts the facade halfway.
    static void useCredentials() {
        auto& config = SDKConfigManager::sharedInstance();
        config.setSiteId("mask-site");
        config.setAuthToken("mask-token");
    }

    // A sensitive field on the host's screen, marked as the host marks it.
    std::shared_ptr<platform::TextField> hostField(Rect frame) {
        // The field is put on the screen first and then marked explicitly. Cases about the
        // automatic rules build their fields with sensitiveField instead and do not mark them.
        auto field = sensitiveField(frame);
        screen->view()->addSubview(field);
        controller().addToMaskedView(field);
        return field;
    }

    // Stops the recording and pumps until the stitched file was handed to the uploader.
    void stopAndUpload() {
        // Earlier cases have left their uploads in the list, so the wait compares with the count
        // taken before the stop instead of asking for a non-empty list.
        const std::size_t before = uploads().size();
        bool stopped = false;
        controller().stopRecording([&] { stopped = true; });
        // Needs both signals: the stop callback and a new entry, which is added only after the
        // file was decoded. The wait gives up after 60 seconds.
        RunLoop::main().runUntil([&] { return stopped && uploads().size() > before; }, 60);
        RunLoop::main().runFor(0.2);
    }

    // Returns a copy made under the lock, so a caller can go through it while the recorder's
    // callbacks add entries. The copy includes the decoded frames.
    std::vector<Upload> uploads() {
        std::lock_guard lock(mutex_);
        return uploads_;
    }
    std::vector<std::pair<EventType, std::int64_t>> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> screen;
    std::vector<std::shared_ptr<platform::Window>> windows;  // further windows a case shows

    static inline std::shared_ptr<devserver::FeedbackService> service_;
    static inline testsupport::DevServerEnvironment* env_ = nullptr;

private:
    // Guards uploads_ and events_, which the recorder's callbacks append to and the test reads
    // through the two accessors above.
    std::mutex mutex_;
    std::vector<Upload> uploads_;
    std::vector<std::pair<EventType, std::int64_t>> events_;
    std::shared_ptr<ConfigurationModel> savedConfiguration_;
    std::optional<std::string> savedSite_, savedToken_;
};

TEST_F(MaskingFailsClosed, NoSensitivePixelReachesTheUploadedVideoByAnyRoad) {
    // A case answers only views that stay put and must appear as mask in every frame. An empty
    // answer skips the rectangle check and leaves the search for sensitive hues, which suits
    // fields that move, are hidden for a while or may lie under a cover.
    struct Case {
        const char* name;
        // Builds the screen before the recording starts; answers the sensitive views on screen.
        std::function<std::vector<ViewPtr>()> arrange;
        // While recording (default: 1.6 s of unchanged screen).
        std::function<void()> during = nullptr;
        // Further checks once the recording was uploaded.
        std::function<void(const Upload&)> verify = nullptr;
        // Frames may leave the key window's area blank (a window left out of a frame), which shows
        // nothing of a field either.
        bool blankAllowed = false;
    };
    auto record = [](double seconds) { RunLoop::main().runFor(seconds); };
    // This and the next variable carry values from the arrange step of one case to its verify
    // step.
    VideoAssetPtr earlierSegment;
    std::size_t eventsBefore = 0;
    // Needed because the reporting hook stays installed while verify reads the list.
    std::mutex reportsMutex;
    std::vector<std::map<std::string, std::string>> reports;  // the frame recorder's status reports

    // The entries are initialized by position: name, arrange, during, verify, blankAllowed. A
    // nullptr stands in for a step that is skipped, so a new member belongs at the end. The
    // lambdas capture the locals above by reference.
    const std::vector<Case> cases{
        {"the form's e-mail field while the form shows",
         [&]() -> std::vector<ViewPtr> {
             // This marked field belongs to the host and may end up under the form, so it is not
             // answered. Only the search for sensitive hues covers it.
             hostField(Rect(40, 700, 300, 50));
             Tovik::mainInstance().showFeedback("91");
             auto form = TovikPrivate::mainInstance().currentFeedback();
             EXPECT_TRUE(form);
             if (!form) return {};
             EXPECT_TRUE(RunLoop::main().runUntil([&] { return form->isShowingFeedback(); }, 20));
             RunLoop::main().runFor(0.5);
             std::shared_ptr<platform::TextField> mail;
             // The form builds its own views, so its e-mail field is recognised by content type.
             // The walk starts at the window because the form is shown over the host's screen and
             // not inside its view.
             walk(window, [&](const ViewPtr& v) {
                 auto f = std::dynamic_pointer_cast<platform::TextField>(v);
                 if (f && f->textContentType() == std::string(platform::kTextContentTypeEmailAddress)) mail = f;
             });
             EXPECT_TRUE(mail) << "the form shows an e-mail field";
             if (!mail) return {};
             // Repainted because the form's own colours could not be told apart from the rest of
             // the frame by isSensitiveHue.
             mail->setBackgroundColor(Color::fromBytes(255, 255, 0));
             mail->textColor = Color::fromBytes(255, 0, 255);
             EXPECT_TRUE(mail->becomeFirstResponder());
             mail->insertText("jane@example.com");
             return {mail};
         }},
        {"a host field beside the preview's alert",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 60, 300, 50));
             OnDeviceMaskingPreview::sharedInstance().showAlertWithTitle("View Information", "This view is in : X");
             RunLoop::main().drain();
             EXPECT_TRUE(OnDeviceMaskingPreview::sharedInstance().isShowingAlert());
             return {field};
         }},
        {"the preview's alert dismissed by the host",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 60, 300, 50));
             OnDeviceMaskingPreview::sharedInstance().showAlertWithTitle("View Information", "This view is in : X");
             RunLoop::main().drain();
             // The alert is taken away through the host's view controller and not through the
             // preview, so the preview's own idea of whether it is showing has to follow.
             screen->dismissViewControllerAnimated(false);
             EXPECT_FALSE(OnDeviceMaskingPreview::sharedInstance().isShowingAlert());
             return {field};
         }},
        {"the developer menu dismissed by the host",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 60, 300, 50));
             TovikDevToolManager::sharedManager().showTovikToolAlert();
             RunLoop::main().drain();
             EXPECT_TRUE(TovikDevToolManager::sharedManager().isShowing());
             // The same road as with the preview's alert, here for the developer menu: its manager
             // is not the one that dismisses it.
             screen->dismissViewControllerAnimated(false);
             EXPECT_FALSE(TovikDevToolManager::sharedManager().isShowing());
             return {field};
         }},
        {"a field in a second window that is not the key window",
         [&]() -> std::vector<ViewPtr> {
             // Shown by clearing its hidden flag only and not made key, so a mask pass that looked
             // at the key window alone would miss the field in it.
             auto second = std::make_shared<platform::Window>(Rect(0, 0, 390, 844));
             second->setWindowLevel(1);  // over the key window, as an overlay window is
             second->setHidden(false);
             windows.push_back(second);
             auto field = sensitiveField(Rect(40, 500, 300, 50));
             second->addSubview(field);
             controller().addToMaskedView(field);
             return {field};
         }},
        {"a floating window smaller than the screen",
         [&]() -> std::vector<ViewPtr> {
             auto panel = std::make_shared<platform::Window>(Rect(0, 600, 390, 200));
             panel->setBackgroundColor(Color::fromBytes(200, 220, 240));
             panel->setWindowLevel(1);
             panel->setHidden(false);
             windows.push_back(panel);
             // On the screen this field is at (20, 640), because the panel starts at y 600. A mask
             // placed by window coordinates would be painted at y 40 and leave the field open.
             auto field = sensitiveField(Rect(20, 40, 300, 50));
             panel->addSubview(field);
             controller().addToMaskedView(field);
             return {field};
         }},
        {"a field under a view of alpha 0.5",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             // The veil spans y 250 to 450 and so lies over the whole field. A mask painted
             // beneath it would come out near (148, 150, 158), far outside the tolerance, so the
             // mask has to be painted above the veil.
             auto veil = std::make_shared<View>(Rect(0, 250, 390, 200));
             veil->setBackgroundColor(Color::whiteColor());
             veil->setAlpha(0.5);
             window->addSubview(veil);
             return {field};
         }},
        {"a sibling that throws while it is drawn",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             // The failing view is in the key window along with the field. When that window is
             // left out of a frame the field's area may be blank, which is why this case sets
             // blankAllowed.
             auto flaky = std::make_shared<FlakyView>(Rect(0, 500, 390, 40));
             flaky->setBackgroundColor(Color::fromBytes(200, 200, 200));
             screen->view()->addSubview(flaky);
             return {field};
         },
         nullptr,
         [&](const Upload&) {
             auto recorder = controller().currentRecorder();
             ASSERT_TRUE(recorder);
             // At ten ticks a second, 1.6 seconds give about 16 frames, and every second drawing
             // throws, so three is a low bar that leaves room for skipped ticks.
             EXPECT_GE(recorder->windowsLeftOutCount(), 3u) << "the failed drawings are drawn again without the window";
         },
         true},
        {"digits typed one by one and set by code",
         [&]() -> std::vector<ViewPtr> {
             // Nine digits here and an empty text below, and neither field is marked: masking has
             // to come from the automatic rules once the text changes.
             auto typed = sensitiveField(Rect(40, 200, 300, 50), "411111111");
             auto set = sensitiveField(Rect(40, 400, 300, 50), "");
             screen->view()->addSubview(typed);
             screen->view()->addSubview(set);
             RunLoop::main().drain();  // laid out while neither looks sensitive
             EXPECT_TRUE(typed->becomeFirstResponder());
             return {typed, set};
         },
         [&] {
             // The tenth digit and the text set by code land before the first frame is taken.
             std::shared_ptr<platform::TextField> typed, set;
             // The fields are looked up again because only the arrange step knew them. The one
             // being edited is the typed one, thanks to becomeFirstResponder there.
             for (const auto& v : screen->view()->subviews()) {
                 auto f = std::dynamic_pointer_cast<platform::TextField>(v);
                 if (!f) continue;
                 (f->isEditing() ? typed : set) = f;
             }
             ASSERT_TRUE(typed && set);
             typed->insertText("1");
             set->setText("5500000000000004");
             // Adds six digits to the ten already typed, so each length from 10 to 16 is on screen
             // for about 0.3 seconds; the last one is covered by the pause after the loop.
             for (int i = 0; i < 6; ++i) {
                 record(0.3);
                 typed->insertText("1");
             }
             set->setText("4000056655665556");
             record(0.3);
         }},
        {"a stop without a session, then a new session's recording",
         [&]() -> std::vector<ViewPtr> {
             controller().startRecording();
             // Kept so that verify can tell that the first recording really had a segment, without
             // which the case would prove nothing about leftovers.
             earlierSegment = controller().currentVideoAsset();
             record(0.5);
             // Ends the session under a running recording; the stop that follows therefore finds
             // no session to stitch for.
             manager().stopRecordingNow();
             EXPECT_FALSE(manager().currentSession());
             controller().stopRecording([] {});
             RunLoop::main().runFor(1);
             manager().startOrResumeSessionForceNewSession(true);
             // Counted after the new session has started, so the entry at this index is the first
             // event of the recording that the loop starts later.
             eventsBefore = events().size();
             return {hostField(Rect(40, 300, 300, 50))};
         },
         nullptr,
         [&](const Upload& upload) {
             auto session = manager().currentSession();
             ASSERT_TRUE(session);
             EXPECT_EQ(upload.path.parent_path(), VideoFiles::homeDirectory() / session->sessionId())
                 << "stitched in the new session's folder";
             const auto sent = events();
             ASSERT_GT(sent.size(), eventsBefore);
             EXPECT_EQ(sent[eventsBefore].first, EventType::ViewStart) << "the new recording has its own view start";
             EXPECT_NE(earlierSegment, nullptr);
         }},
        // What would take a touch is no cover: only what is drawn opaque over a field hides it.
        {"a clear overlay that takes touches, a sibling of the form's container",
         [&]() -> std::vector<ViewPtr> {
             auto form = plainView(Rect(0, 250, 390, 300), Color::fromBytes(230, 230, 230));
             screen->view()->addSubview(form);
             auto field = sensitiveField(Rect(40, 50, 300, 50));
             form->addSubview(field);
             controller().addToMaskedView(field);
             // Added last, this clear view covers the full screen and would win a hit test, yet
             // the field at (40, 300) stays plainly visible through it.
             screen->view()->addSubview(plainView(Rect(0, 0, 390, 844), std::nullopt));
             return {field};
         }},
        {"a window whose interaction is disabled",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             // With interaction off, a hit test finds nothing in this window. A visibility rule
             // built on hit testing would take the field for hidden and leave it unmasked.
             window->setUserInteractionEnabled(false);  // a payment being processed
             return {field};
         }},
        {"a disabled container over an opaque panel, and a field sticking out of a zero-height parent",
         [&]() -> std::vector<ViewPtr> {
             screen->view()->addSubview(plainView(Rect(0, 200, 390, 400), Color::fromBytes(200, 220, 240)));
             // Lies over the opaque panel but has no background itself, so its field is drawn on
             // top of the panel and is visible at (40, 250).
             auto container = plainView(Rect(0, 200, 390, 400), std::nullopt);
             container->setUserInteractionEnabled(false);
             screen->view()->addSubview(container);
             auto inside = sensitiveField(Rect(40, 50, 300, 50));
             container->addSubview(inside);
             // Has no height and does not clip, so the field added to it is still drawn below,
             // from y 500 to 550. Skipping empty parents would skip that field too.
             auto flat = plainView(Rect(0, 500, 390, 0), std::nullopt);
             screen->view()->addSubview(flat);
             auto outside = sensitiveField(Rect(40, 0, 300, 50));
             flat->addSubview(outside);
             controller().addToMaskedViews({inside, outside});
             return {inside, outside};
         }},
        {"opaque strips over the field, with gaps between them",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             // The eight strips are 3 points wide and 300 / 7, about 42.9, points apart, the first
             // and last centred on the field's edges. Sample points a seventh of the width apart
             // would all hit a strip, while gaps of nearly 40 points show the field. The mask has
             // to cover the strips too, since grey 128 is no mask colour.
             for (int j = 0; j <= 7; ++j)
                 window->addSubview(
                     plainView(Rect(40 + j * 300.0 / 7 - 1.5, 290, 3, 70), Color::fromBytes(128, 128, 128)));
             return {field};
         }},
        {"a rounded cover whose corners show the field",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             auto cover = plainView(Rect(39, 299, 302, 52), Color::fromBytes(180, 200, 230));
             // A radius of half the height turns both ends into half circles. The field's corner
             // is 25 points from the arc's centre in both directions, about 35.4 away and beyond
             // the radius of 26, so it is visible although the cover's rectangle contains the
             // whole field.
             cover->layer().cornerRadius = 26;
             window->addSubview(cover);
             return {field};
         }},
        // Covers the frame never draws: a window of no area, a view whose geometry is not finite.
        {"a window of no size at a higher level holding an opaque full-screen view",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             auto empty = std::make_shared<platform::Window>(Rect(0, 0, 0, 0));
             // The level puts this window over the key window, but with no area it contributes
             // nothing to the frame. The view inside it must not be taken for a cover, so the
             // field is answered and has to be masked.
             empty->setWindowLevel(1);
             empty->setHidden(false);
             empty->addSubview(plainView(Rect(0, 0, 390, 844), Color::fromBytes(200, 200, 200)));
             windows.push_back(empty);
             return {field};
         }},
        {"a cover whose corner radius is not a number",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             auto cover = plainView(Rect(0, 250, 390, 200), Color::fromBytes(180, 200, 230));
             // Ordered comparisons with NaN are false, so a check such as radius > 0 would treat
             // this cover as square.
             cover->layer().cornerRadius = std::nan("");
             window->addSubview(cover);
             return {};
         }},
        {"a sibling placed at a position that is not a number, drawn after the field",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             screen->view()->addSubview(plainView(Rect(std::nan(""), 0, 10, 10), Color::fromBytes(180, 200, 230)));
             return {};
         },
         nullptr, nullptr, true},
        {"a cover of infinite width",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             // HUGE_VAL is infinity here. Edges computed from it are infinite too, and a
             // difference of two such values is NaN.
             window->addSubview(plainView(Rect(0, 250, HUGE_VAL, 200), Color::fromBytes(180, 200, 230)));
             return {};
         },
         nullptr, nullptr, true},
        {"a field in a scroll view scrolling to and fro, half under an opaque header",
         [&]() -> std::vector<ViewPtr> {
             auto scroll = std::make_shared<platform::ScrollView>(Rect(0, 0, 390, 844));
             scroll->setContentSize(platform::Size{390, 3000});
             screen->view()->addSubview(scroll);
             auto field = sensitiveField(Rect(40, 500, 300, 50));
             scroll->addSubview(field);
             controller().addToMaskedView(field);
             screen->view()->addSubview(plainView(Rect(0, 0, 390, 225), Color::fromBytes(200, 200, 200)));
             // The field is at 500 in the content, so this offset shows it at y 200 to 250, with
             // its upper half under the header that ends at 225.
             scroll->setContentOffset(platform::Point{0, 300});
             return {};
         },
         [&] {
             // The offset alternates between 260 and 340, which moves the field between y 240,
             // clear of the header, and y 160, entirely beneath it. A mask painted from the
             // position of an earlier frame would leave the field open.
             for (int i = 0; i < 8; ++i) {
                 record(0.2);
                 for (const auto& v : screen->view()->subviews())
                     if (auto s = std::dynamic_pointer_cast<platform::ScrollView>(v))
                         s->setContentOffset(platform::Point{0, 300.0 + (i % 2 ? 40 : -40)});
             }
         }},
        {"a cover of full alpha whose background is nearly opaque",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             window->addSubview(plainView(Rect(0, 250, 390, 200), Color(1, 1, 1, 0.999)));
             return {};
         }},
        {"a cover cut by a clipping superview smaller than the field",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             auto box = plainView(Rect(40, 300, 150, 50), std::nullopt);
             box->setClipsToBounds(true);
             window->addSubview(box);
             // Unclipped, this view would span (0, 250) to (390, 450) in the window and hide the
             // whole field. The box cuts it to x 40 to 190, so the field's right half, x 190 to
             // 340, stays visible.
             box->addSubview(plainView(Rect(-40, -50, 390, 200), Color::fromBytes(180, 200, 230)));
             return {};
         }},
        {"a cover of negative size",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             // Read with its corners sorted, this is the rectangle (0, 250, 390, 200), the same
             // area that other covers use with positive sizes.
             window->addSubview(plainView(Rect(390, 450, -390, -200), Color::fromBytes(180, 200, 230)));
             return {};
         }},
        {"a window of negative size holding an opaque full-screen view",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             // With its corners sorted this spans the full screen, 0 to 390 by 0 to 844. The field
             // is still answered, so its mask has to show in each frame.
             auto neg = std::make_shared<platform::Window>(Rect(390, 844, -390, -844));
             neg->setWindowLevel(1);
             neg->setHidden(false);
             neg->addSubview(plainView(Rect(0, 0, 390, 844), Color::fromBytes(200, 200, 200)));
             windows.push_back(neg);
             return {field};
         }},
        {"a cover whose alpha is not a number",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             auto c = plainView(Rect(0, 250, 390, 200), Color::fromBytes(180, 200, 230));
             // Both alpha <= 0 and alpha >= 1 are false for NaN, so neither test sorts this view
             // into clear or opaque.
             c->setAlpha(std::nan(""));
             window->addSubview(c);
             return {};
         }},
        {"a covering window shown and hidden, the field moved into it",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             auto other = std::make_shared<platform::Window>(Rect(0, 0, 390, 844));
             other->setWindowLevel(1);
             other->setHidden(true);
             windows.push_back(other);
             other->addSubview(plainView(Rect(0, 0, 390, 844), Color::fromBytes(200, 200, 200)));
             return {};
         },
         [&] {
             record(0.5);
             auto other = windows.back();
             other->setHidden(false);
             record(0.5);
             // The field was the first subview added to the screen, hence index 0. It is added to
             // the other window after the opaque view there, so it is drawn on top of it, and it
             // then disappears and returns along with that window.
             auto f = screen->view()->subviews()[0];
             other->addSubview(f);
             record(0.5);
             other->setHidden(true);
             record(0.3);
             other->setHidden(false);
             record(0.3);
         }},
        {"a cover of huge finite width",
         [&]() -> std::vector<ViewPtr> {
             auto field = hostField(Rect(40, 300, 300, 50));
             // The edges lie at -1e12 and 1e12, finite but far beyond what a 32-bit integer holds,
             // about 2.1e9, so converting them to pixels needs clamping first.
             window->addSubview(plainView(Rect(-1e12, 250, 2e12, 200), Color::fromBytes(180, 200, 230)));
             return {};
         },
         nullptr, nullptr, true},
        // Fields that must be found by the automatic rules.
        {"a window laid out before the library started",
         [&]() -> std::vector<ViewPtr> {
             // The hooks act only while the facade is initialized, so this window is laid out
             // without being seen by them. The field has to be found later although nothing about
             // it changes after the restart.
             Tovik::disable();
             auto early = std::make_shared<platform::Window>(Rect(0, 0, 390, 844));
             early->setWindowLevel(1);
             early->setHidden(false);
             windows.push_back(early);
             auto field = sensitiveField(Rect(40, 500, 300, 50), "Jane Doe");
             // The text alone is an ordinary name, so the placeholder is the trait that has to
             // give the field away.
             field->setPlaceholder("User name");
             early->addSubview(field);
             RunLoop::main().drain();
             Tovik::initialize("mask-token", "mask-site");
             // Credentials, configuration and session were set by SetUp before the facade was
             // disabled, so they are established again after the restart.
             useCredentials();
             SDKConfigManager::sharedInstance().setCurrentConfiguration(configuration);
             manager().startOrResumeSessionForceNewSession(true);
             RunLoop::main().drain();
             EXPECT_TRUE(manager().currentSession());
             return {field};
         }},
        {"a placeholder, a content type and secure entry set on fields already on screen",
         [&]() -> std::vector<ViewPtr> {
             auto named = sensitiveField(Rect(40, 200, 300, 50), "jane@example.com");
             auto card = sensitiveField(Rect(40, 300, 300, 50), "4111 1111");
             auto secret = sensitiveField(Rect(40, 400, 300, 50), "hunter2");
             for (const auto& f : {named, card, secret}) screen->view()->addSubview(f);
             RunLoop::main().drain();  // laid out while none looks sensitive
             // Each field gains one different trait after its layout and with its text unchanged.
             // Rules evaluated only at layout or on text changes would miss all three.
             named->setPlaceholder("E-mail");
             card->setTextContentType(std::string(platform::kTextContentTypeCreditCardNumber));
             secret->setSecureTextEntry(true);
             return {named, card, secret};
         }},
        {"a card number written in groups",
         [&]() -> std::vector<ViewPtr> {
             // No unbroken run here is longer than four digits, so a rule that counts adjacent
             // digits would not see the sixteen.
             auto spaced = sensitiveField(Rect(40, 200, 300, 50), "4111 1111 1111 1111");
             auto dashed = sensitiveField(Rect(40, 400, 300, 50), "5500-0000-0000-0004");
             screen->view()->addSubview(spaced);
             screen->view()->addSubview(dashed);
             return {spaced, dashed};
         }},
        {"a marked container with a child drawn outside it",
         [&]() -> std::vector<ViewPtr> {
             auto card = plainView(Rect(40, 300, 300, 50), Color::fromBytes(255, 255, 0));
             screen->view()->addSubview(card);
             // Relative to the screen the label is at (40, 360), ten points below the card's lower
             // edge at 350. A mask over the card's own rectangle would leave the label open, so
             // both rectangles are checked.
             auto balance = sensitiveLabel(Rect(0, 60, 300, 50), "EUR 12,345.67");
             card->addSubview(balance);
             controller().addToMaskedView(card);
             return {card, balance};
         }},
        {"views that leave the drawing context unbalanced",
         [&]() -> std::vector<ViewPtr> {
             // Drawn before the field: a restore too many moves what follows out of place.
             auto box = plainView(Rect(0, 250, 390, 200), Color::fromBytes(230, 230, 230));
             screen->view()->addSubview(box);
             box->addSubview(std::make_shared<UnbalancedView>(Rect(0, 0, 10, 10), true));
             auto field = sensitiveField(Rect(40, 50, 300, 50));
             box->addSubview(field);
             controller().addToMaskedView(field);
             // In a window drawn after it: a clip left in place that the masks would be painted under.
             auto panel = std::make_shared<platform::Window>(Rect(0, 700, 390, 100));
             panel->setWindowLevel(1);
             panel->setHidden(false);
             panel->addSubview(std::make_shared<UnbalancedView>(Rect(0, 0, 10, 10), false));
             windows.push_back(panel);
             return {field};
         },
         nullptr, nullptr, true},
        {"a window the host marked",
         [&]() -> std::vector<ViewPtr> {
             auto panel = std::make_shared<platform::Window>(Rect(0, 600, 390, 200));
             panel->setBackgroundColor(Color::fromBytes(255, 255, 0));
             panel->setWindowLevel(1);
             panel->setHidden(false);
             windows.push_back(panel);
             panel->addSubview(sensitiveLabel(Rect(20, 40, 300, 50), "EUR 12,345.67"));
             // The window itself is marked, so its whole rectangle, x 0 to 390 and y 600 to 800,
             // must be masked and not just the label in it.
             controller().addToMaskedView(panel);
             return {panel};
         }},
        {"a window that throws every time it is drawn",
         [&]() -> std::vector<ViewPtr> {
             // Only the second hook is set; it collects the status reports that verify filters
             // below. TearDown removes it again.
             TovikRecorder::setHooksForTesting({nullptr, [&](const std::map<std::string, std::string>& properties) {
                                                    std::lock_guard lock(reportsMutex);
                                                    reports.push_back(properties);
                                                }});
             // A band of known colour in the key window, sampled at its centre by verify, shows
             // that the rest of the screen is still recorded.
             screen->view()->addSubview(plainView(Rect(0, 100, 390, 100), Color::fromBytes(40, 160, 40)));
             auto field = hostField(Rect(40, 300, 300, 50));
             // The failing view has a window of its own, so leaving that window out does not touch
             // the key window. The field is still drawn and must be masked, which is why this case
             // does not allow blank pixels.
             auto broken = std::make_shared<platform::Window>(Rect(0, 600, 390, 200));
             broken->setWindowLevel(1);
             broken->setHidden(false);
             broken->addSubview(std::make_shared<AlwaysThrowingView>(Rect(0, 0, 390, 200)));
             windows.push_back(broken);
             return {field};
         },
         nullptr,
         [&](const Upload& upload) {
             EXPECT_GE(upload.video.frames.size(), 6u) << "the frames are written without the broken window";
             for (const auto& frame : upload.video.frames) {
                 const Rgb green = frame.at(195, 150);
                 EXPECT_TRUE(std::abs(green.r - 40) < 30 && std::abs(green.g - 160) < 30 && std::abs(green.b - 40) < 30)
                     << "the key window's content is in the frame";
             }
             std::lock_guard lock(reportsMutex);
             std::vector<std::map<std::string, std::string>> leftOut;
             // Other status reports may be in the list, so they are filtered by reason. Each
             // report must contain "rs", since at() throws when a key is absent.
             for (const auto& r : reports)
                 if (r.at("rs") == "fwo") leftOut.push_back(r);
             ASSERT_EQ(leftOut.size(), 1u) << "reported once for the window";
             EXPECT_EQ(leftOut[0].at("re"), "a window could not be drawn: UIWindow");
         }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already called SetUp once before the body, so every pass first
        // closes the previous setup and then opens a fresh one. The framework's own TearDown
        // closes the last.
        TearDown();
        SetUp();
        // Runs before the recording starts, so the first frame already shows the arranged screen.
        const std::vector<ViewPtr> sensitive = c.arrange();
        controller().startRecording();
        ASSERT_TRUE(controller().recording());
        if (c.during) {
            c.during();
        } else {
            record(1.6);
        }
        stopAndUpload();
        const auto all = uploads();
        ASSERT_FALSE(all.empty());
        const Upload& upload = all.back();
        // The pixel checks below would pass trivially on a video without frames.
        ASSERT_GE(upload.video.frames.size(), 3u);
        // At full scale one pixel stands for one point of the 390 by 844 screen, so view
        // rectangles can index the frame directly.
        ASSERT_EQ(upload.video.width, 390);
        ASSERT_EQ(upload.video.height, 844);

        std::size_t framesShowingSensitiveHues = 0, unmaskedPixels = 0;
        for (std::size_t i = 0; i < upload.video.frames.size(); ++i) {
            const auto& frame = upload.video.frames[i];
            std::size_t hues = 0;
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x)
                    if (isSensitiveHue(frame.at(x, y))) ++hues;
            // The counter goes up only for frames that show such pixels, and only the first two of
            // them are reported in detail; the expectation after the loop gives the total.
            if (hues > 0 && ++framesShowingSensitiveHues <= 2)
                ADD_FAILURE() << "frame " << i << ": " << hues << " pixels of the sensitive colours";
            for (const auto& view : sensitive) {
                // Computed after the recording has ended, so the rectangle fits earlier frames
                // only if the view did not move. Cases with moving fields answer no views for this
                // reason.
                const Rect r = onScreen(view);
                std::size_t unmasked = 0;
                // For a field at (40, 300) of 300 by 50 this checks x 42 to 337 and y 302 to 347.
                // The margin keeps the blur that the codec leaves along the edges out of the
                // count.
                for (int y = static_cast<int>(r.minY()) + 2; y < static_cast<int>(r.maxY()) - 2; ++y)
                    for (int x = static_cast<int>(r.minX()) + 2; x < static_cast<int>(r.maxX()) - 2; ++x)
                        if (x >= 0 && y >= 0 && x < frame.width && y < frame.height && !nearMask(frame.at(x, y)) &&
                            !(c.blankAllowed && nearBlank(frame.at(x, y))))
                            ++unmasked;
                // Tested before the running total is raised, so only the first failing rectangle
                // of a case is described.
                if (unmasked > 0 && unmaskedPixels == 0)
                    ADD_FAILURE() << "frame " << i << ": " << unmasked << " unmasked pixels in the rectangle at ("
                                  << r.minX() << ", " << r.minY() << ")";
                unmaskedPixels += unmasked;
            }
        }
        EXPECT_EQ(framesShowingSensitiveHues, 0u);
        EXPECT_EQ(unmaskedPixels, 0u);
        // Called before the next pass tears the fixture down, so the recorder, its session and the
        // hooks are still those of this case.
        if (c.verify) c.verify(upload);
    }
}

}  // namespace
}  // namespace tovik
