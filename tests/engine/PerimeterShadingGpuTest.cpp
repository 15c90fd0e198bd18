// Runs the perimeter shader itself, both entry points, on a software OpenGL rasteriser and
// compares every pixel of every edge band with the CPU model. The HLSL is translated to SPIR-V
// by glslang's HLSL front end at build time and handed to Mesa's llvmpipe through
// GL_ARB_gl_spirv, in a surfaceless EGL context, so no display is needed.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/PerimeterShading.h"
#include "tests/engine/ShadingFixtures.h"

namespace {

using Quve::Float2;
using Quve::Float4;
using Quve::LightingParams;
using QuveTest::CalmParams;
using QuveTest::MusicNeonParams;
using QuveTest::OrbitSoftLinearParams;
using QuveTest::Points;
using QuveTest::RandomLabPoints;
using QuveTest::RandomLinearPoints;

// The GL entry points the test uses, looked up through EGL (core and extension alike).
struct Gl {
    PFNGLGETSTRINGIPROC GetStringi = nullptr;
    PFNGLGETINTEGERVPROC GetIntegerv = nullptr;
    PFNGLGETERRORPROC GetError = nullptr;
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLSHADERBINARYPROC ShaderBinary = nullptr;
    PFNGLSPECIALIZESHADERARBPROC SpecializeShaderARB = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
    PFNGLDELETESHADERPROC DeleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
    PFNGLATTACHSHADERPROC AttachShader = nullptr;
    PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
    PFNGLUSEPROGRAMPROC UseProgram = nullptr;
    PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
    PFNGLGENBUFFERSPROC GenBuffers = nullptr;
    PFNGLBINDBUFFERPROC BindBuffer = nullptr;
    PFNGLBUFFERDATAPROC BufferData = nullptr;
    PFNGLBINDBUFFERBASEPROC BindBufferBase = nullptr;
    PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = nullptr;
    PFNGLGENTEXTURESPROC GenTextures = nullptr;
    PFNGLBINDTEXTUREPROC BindTexture = nullptr;
    PFNGLTEXSTORAGE2DPROC TexStorage2D = nullptr;
    PFNGLDELETETEXTURESPROC DeleteTextures = nullptr;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLVIEWPORTPROC Viewport = nullptr;
    PFNGLCLEARCOLORPROC ClearColor = nullptr;
    PFNGLCLEARPROC Clear = nullptr;
    PFNGLDRAWARRAYSPROC DrawArrays = nullptr;
    PFNGLPIXELSTOREIPROC PixelStorei = nullptr;
    PFNGLREADPIXELSPROC ReadPixels = nullptr;
    PFNGLFINISHPROC Finish = nullptr;

    template <typename Function>
    static bool Find(Function& function, const char* name) {
        function = reinterpret_cast<Function>(eglGetProcAddress(name));
        return function != nullptr;
    }

    bool Load() {
        return Find(GetStringi, "glGetStringi") && Find(GetIntegerv, "glGetIntegerv") &&
               Find(GetError, "glGetError") && Find(CreateShader, "glCreateShader") &&
               Find(ShaderBinary, "glShaderBinary") && Find(SpecializeShaderARB, "glSpecializeShaderARB") &&
               Find(GetShaderiv, "glGetShaderiv") && Find(GetShaderInfoLog, "glGetShaderInfoLog") &&
               Find(DeleteShader, "glDeleteShader") && Find(CreateProgram, "glCreateProgram") &&
               Find(AttachShader, "glAttachShader") && Find(LinkProgram, "glLinkProgram") &&
               Find(GetProgramiv, "glGetProgramiv") && Find(GetProgramInfoLog, "glGetProgramInfoLog") &&
               Find(UseProgram, "glUseProgram") && Find(DeleteProgram, "glDeleteProgram") &&
               Find(GenBuffers, "glGenBuffers") && Find(BindBuffer, "glBindBuffer") &&
               Find(BufferData, "glBufferData") && Find(BindBufferBase, "glBindBufferBase") &&
               Find(DeleteBuffers, "glDeleteBuffers") && Find(GenVertexArrays, "glGenVertexArrays") &&
               Find(BindVertexArray, "glBindVertexArray") &&
               Find(DeleteVertexArrays, "glDeleteVertexArrays") && Find(GenTextures, "glGenTextures") &&
               Find(BindTexture, "glBindTexture") && Find(TexStorage2D, "glTexStorage2D") &&
               Find(DeleteTextures, "glDeleteTextures") && Find(GenFramebuffers, "glGenFramebuffers") &&
               Find(BindFramebuffer, "glBindFramebuffer") &&
               Find(FramebufferTexture2D, "glFramebufferTexture2D") &&
               Find(CheckFramebufferStatus, "glCheckFramebufferStatus") &&
               Find(DeleteFramebuffers, "glDeleteFramebuffers") && Find(Viewport, "glViewport") &&
               Find(ClearColor, "glClearColor") && Find(Clear, "glClear") &&
               Find(DrawArrays, "glDrawArrays") && Find(PixelStorei, "glPixelStorei") &&
               Find(ReadPixels, "glReadPixels") && Find(Finish, "glFinish");
    }
};

std::vector<char> ReadBinary(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A surfaceless OpenGL 4.5 context with the perimeter program linked and its two buffers bound.
class GpuPerimeterShader {
public:
    GpuPerimeterShader() = default;
    GpuPerimeterShader(const GpuPerimeterShader&) = delete;
    GpuPerimeterShader& operator=(const GpuPerimeterShader&) = delete;

    ~GpuPerimeterShader() {
        if (context != EGL_NO_CONTEXT) {
            if (program != 0) {
                gl.DeleteProgram(program);
                gl.DeleteBuffers(2, buffers);
                gl.DeleteVertexArrays(1, &vertexArray);
                gl.DeleteFramebuffers(1, &framebuffer);
                gl.DeleteTextures(1, &texture);
            }
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY) {
            eglTerminate(display);
        }
    }

    // Empty on success, else what failed.
    std::string Initialize() {
        const auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) {
            return "no eglGetPlatformDisplayEXT";
        }
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
            display = EGL_NO_DISPLAY;
            return "no surfaceless EGL display";
        }
        if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
            return "no desktop OpenGL through EGL";
        }
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     4,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT ||
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
            return "no OpenGL 4.5 core context";
        }
        if (!gl.Load()) {
            return "missing OpenGL entry points";
        }
        if (!HasExtension("GL_ARB_gl_spirv")) {
            return "no GL_ARB_gl_spirv";
        }
        const GLuint vertex = Specialize(GL_VERTEX_SHADER, QUVE_PERIMETER_VS_SPIRV, "VSMain");
        const GLuint pixel = Specialize(GL_FRAGMENT_SHADER, QUVE_PERIMETER_PS_SPIRV, "PSMain");
        if (vertex == 0 || pixel == 0) {
            return "shader rejected: " + log;
        }
        program = gl.CreateProgram();
        gl.AttachShader(program, vertex);
        gl.AttachShader(program, pixel);
        gl.LinkProgram(program);
        gl.DeleteShader(vertex);
        gl.DeleteShader(pixel);
        GLint linked = GL_FALSE;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            char text[4096] = {};
            gl.GetProgramInfoLog(program, sizeof text, nullptr, text);
            return std::string("program not linked: ") + text;
        }
        gl.UseProgram(program);
        gl.GenVertexArrays(1, &vertexArray);
        gl.BindVertexArray(vertexArray);
        // Both resources sit at binding 0 of their kind, as registers b0 and t0 do.
        gl.GenBuffers(2, buffers);
        gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[0]);
        gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[1]);
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, TargetWidth, TargetHeight);
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            return "float framebuffer incomplete";
        }
        return gl.GetError() == GL_NO_ERROR ? std::string() : "OpenGL error while setting up";
    }

    // Draws one render target of width x height (at most TargetWidth x TargetHeight) with the
    // shader's three-vertex triangle and returns its RGBA floats, row 0 being the target's top
    // row (fragment y = 0.5). Pixels the triangle does not reach keep -1.
    std::vector<float> Render(const LightingParams& params, const Points& points, int width, int height) {
        if (width > TargetWidth || height > TargetHeight) {
            return {};
        }
        gl.BindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
        gl.BufferData(GL_UNIFORM_BUFFER, sizeof params, &params, GL_STREAM_DRAW);
        gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[1]);
        gl.BufferData(GL_SHADER_STORAGE_BUFFER, sizeof points, points.data(), GL_STREAM_DRAW);
        // The shader counts rows from the top (upper-left fragment origin), which GL measures
        // from the top of the whole framebuffer; so the target is the framebuffer's top-left
        // corner. GL reads rows from the bottom.
        const int bottom = TargetHeight - height;
        gl.Viewport(0, bottom, width, height);
        gl.ClearColor(-1.0f, -1.0f, -1.0f, -1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<float> bottomUp(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.ReadPixels(0, bottom, width, height, GL_RGBA, GL_FLOAT, bottomUp.data());
        if (gl.GetError() != GL_NO_ERROR) {
            return {};
        }
        const size_t row = static_cast<size_t>(width) * 4;
        std::vector<float> rgba(bottomUp.size());
        for (int y = 0; y < height; ++y) {
            std::memcpy(&rgba[static_cast<size_t>(y) * row],
                        &bottomUp[static_cast<size_t>(height - 1 - y) * row], row * sizeof(float));
        }
        return rgba;
    }

    static constexpr int TargetWidth = 2048;
    static constexpr int TargetHeight = 512;

private:
    bool HasExtension(const char* name) const {
        GLint count = 0;
        gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            const auto* extension =
                reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (extension != nullptr && std::strcmp(extension, name) == 0) {
                return true;
            }
        }
        return false;
    }

    GLuint Specialize(GLenum stage, const char* path, const char* entry) {
        const std::vector<char> binary = ReadBinary(path);
        if (binary.empty()) {
            log += std::string("cannot read ") + path + "; ";
            return 0;
        }
        const GLuint shader = gl.CreateShader(stage);
        gl.ShaderBinary(1, &shader, GL_SHADER_BINARY_FORMAT_SPIR_V_ARB, binary.data(),
                        static_cast<GLsizei>(binary.size()));
        gl.SpecializeShaderARB(shader, entry, 0, nullptr, nullptr);
        GLint compiled = GL_FALSE;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled != GL_TRUE) {
            char text[4096] = {};
            gl.GetShaderInfoLog(shader, sizeof text, nullptr, text);
            log += std::string(entry) + ": " + text + "; ";
            gl.DeleteShader(shader);
            return 0;
        }
        return shader;
    }

    Gl gl;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint program = 0;
    GLuint buffers[2] = {0, 0};
    GLuint vertexArray = 0;
    GLuint texture = 0;
    GLuint framebuffer = 0;
    std::string log;
};

struct GpuCase {
    const char* name;
    LightingParams params;
    Points points;
};

std::vector<GpuCase> GpuCases() {
    std::vector<GpuCase> cases;
    cases.push_back({"calm bloom", CalmParams(1280, 720), RandomLabPoints(1, 0.35f, 0.9f, 0.15f)});

    const LightingParams music = MusicNeonParams(1440, 900);
    cases.push_back(
        {"music neon with ripples, shimmer, bands and stereo", music, RandomLabPoints(2, 0.2f, 0.9f, 0.25f)});

    LightingParams orbit = OrbitSoftLinearParams(1280, 800);
    orbit.u_Stereo = {-0.8f, 0.5f, 0.0f, 0.0f};
    cases.push_back({"orbit soft in linear sRGB", orbit, RandomLinearPoints(3)});

    LightingParams vivid = CalmParams(1280, 720);
    vivid.u_Ripples[1] = {0.1f, 0.05f, 1.0f, 0.055f};
    vivid.u_Comet = {0.9f, 1.0f, 0.035f, 0.16f};
    // A ripple starting under the comet's head swells the light beyond the pooling's cap.
    vivid.u_Ripples[3] = {0.9f, 0.0f, 1.0f, 0.055f};
    vivid.u_Rotation = -2.3f;
    cases.push_back({"vivid colours beyond the gamut", vivid, RandomLabPoints(4, 0.3f, 0.95f, 0.4f)});

    LightingParams small = CalmParams(600, 400);
    small.u_Thickness = 200.0f;
    small.u_Rotation = 0.93f;
    cases.push_back({"small display where the bands meet", small, RandomLabPoints(5, 0.05f, 0.6f, 0.2f)});

    LightingParams capped = CalmParams(1920, 1080);
    capped.u_Thickness = 240.0f;
    capped.u_PulseModulation = 0.5f;
    capped.u_GlobalIntensity = 1.0f;
    capped.u_ProfileType = 7;
    capped.u_SpectrumMix = 2.0f;
    capped.u_Bands = {1.0f, 1.0f, 1.0f, 1.0f};
    cases.push_back(
        {"unknown profile, reach capped at 330 px", capped, RandomLabPoints(6, 0.0f, 1.0f, 0.3f)});
    return cases;
}

struct Band {
    int left, top, width, height;
};

// The display's four edge bands as the overlay lays them out: the corners belong to the top
// and bottom bands.
std::vector<Band> EdgeBands(int width, int height) {
    const int depth = std::min({340, width / 2, height / 2});
    std::vector<Band> bands = {{0, 0, width, depth}, {0, height - depth, width, depth}};
    if (height - 2 * depth > 0) {
        bands.push_back({0, depth, depth, height - 2 * depth});
        bands.push_back({width - depth, depth, depth, height - 2 * depth});
    }
    return bands;
}

// The GPU's transcendental functions are not the C library's, so the two float computations
// differ by a few units in the last place, far less than one 8-bit level.
constexpr double Tolerance = 5e-4;
// A pixel right at the reach may fall either side of the early return; there the light has
// faded to the dither alone, up to half a level.
constexpr double ToleranceAtTheReach = 0.6 / 255.0;

TEST(PerimeterShadingGpuTest, ShaderMatchesTheCpuModelOnEveryPixel) {
    GpuPerimeterShader gpu;
    const std::string failure = gpu.Initialize();
    ASSERT_EQ(failure, "") << "the software OpenGL rasteriser must run the shader";
    for (const GpuCase& test : GpuCases()) {
        SCOPED_TRACE(test.name);
        const int width = static_cast<int>(test.params.u_Resolution.x);
        const int height = static_cast<int>(test.params.u_Resolution.y);
        long compared = 0, lit = 0, transparent = 0;
        for (const Band& band : EdgeBands(width, height)) {
            LightingParams params = test.params;
            params.u_Origin = {static_cast<float>(band.left), static_cast<float>(band.top)};
            const std::vector<float> rgba = gpu.Render(params, test.points, band.width, band.height);
            ASSERT_EQ(rgba.size(), static_cast<size_t>(band.width) * static_cast<size_t>(band.height) * 4);
            for (int y = 0; y < band.height; ++y) {
                for (int x = 0; x < band.width; ++x) {
                    Quve::PerimeterPixelTrace trace;
                    const Float2 fragCoord = {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                    const Float4 model = Quve::ShadePerimeterPixel(params, test.points, fragCoord, trace);
                    const float* shader = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(band.width) +
                                                 static_cast<size_t>(x)) *
                                                4];
                    const float expected[4] = {model.x, model.y, model.z, model.w};
                    double difference = 0.0;
                    for (int channel = 0; channel < 4; ++channel) {
                        difference =
                            std::max(difference, std::abs(double(shader[channel]) - expected[channel]));
                    }
                    // Well beyond the reach the shader returns before the dither: exactly clear.
                    const bool clearlyBeyond = trace.d > trace.reach + 0.5f;
                    const bool exact = !clearlyBeyond || (shader[0] == 0.0f && shader[1] == 0.0f &&
                                                          shader[2] == 0.0f && shader[3] == 0.0f);
                    const double allowed =
                        std::abs(trace.d - trace.reach) < 0.01f ? ToleranceAtTheReach : Tolerance;
                    ASSERT_TRUE(difference <= allowed && exact)
                        << "screen pixel centre (" << band.left + x << ".5, " << band.top + y
                        << ".5): shader RGBA " << shader[0] << ' ' << shader[1] << ' ' << shader[2] << ' '
                        << shader[3] << ", model " << model.x << ' ' << model.y << ' ' << model.z << ' '
                        << model.w;
                    ++compared;
                    transparent += clearlyBeyond ? 1 : 0;
                    lit += model.w > 0.05f ? 1 : 0;
                }
            }
        }
        // Both the light and the clear inside must be there for the comparison to mean much.
        EXPECT_GT(lit, compared / 10);
        EXPECT_GT(transparent, compared / 100);
    }
}

} // namespace
