#pragma once

// Plain float vectors with the layout of their HLSL namesakes (float2, float3, float4),
// so records that travel to the GPU can be checked byte for byte on the CPU.
namespace Quve {

struct Float2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Float4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

static_assert(sizeof(Float2) == 8);
static_assert(sizeof(Float3) == 12);
static_assert(sizeof(Float4) == 16);

} // namespace Quve
