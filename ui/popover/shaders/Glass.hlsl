// Glass.hlsl: the liquid-glass backdrop of the quick-controls panel.
//
// The panel is a rounded box over a copy of the screen behind it. Near the rim the copy is
// refracted inward like the bevel of a thick lens, its colour channels a little apart, and read
// from a sharper mip level than the middle, which shows the blurred backdrop. A graphite tint, a
// soft top sheen, a rim light from the top left and an inner glow finish it. The output is
// premultiplied alpha over the desktop; the whole panel scales about its bottom centre while it
// opens.
//
// ui/popover/GlassModel.cpp computes the same pixel on the CPU step for step, with the same
// names; keep the two in step when either changes. Shader Model 4 (vs_4_0, ps_4_0).

cbuffer GlassParams : register(b0)
{
    float2 u_Size;        // target width and height in pixels
    float u_Radius;       // corner radius in pixels
    float u_Bezel;        // how far in from the rim the lens reaches, pixels
    float u_Refraction;   // the lens's largest displacement, pixels
    float u_Dispersion;   // red reads farther out and blue nearer in, by this fraction
    float u_Tint;         // 0..1, how far the backdrop is pulled toward graphite
    float u_Opacity;      // 0..1, the entrance animation's progress
    float u_Scale;        // entrance scale about the bottom centre
    float u_Blur;         // mip level read in the middle of the panel
    float2 u_Pad;         // 0; rounds the block up to 48 bytes
};

// The screen behind the panel, with a full mip chain: the blur is the choice of level.
Texture2D g_Backdrop : register(t0);
// Trilinear, clamped, no LOD limit.
SamplerState g_Sampler : register(s0);

static const float3 GRAPHITE = float3(0.075, 0.075, 0.085);
static const float NORMAL_STEP = 0.75;
static const float LENS_POWER = 2.2;
static const float RIM_LEVEL_SHARPNESS = 0.45;
static const float SHEEN_DEPTH = 0.45;
static const float SHEEN_STRENGTH = 0.06;
static const float2 LIGHT_FROM = float2(-0.55, -0.85);
static const float RIM_WIDTH = 1.2;
static const float RIM_BASE = 0.10;
static const float RIM_FACING = 0.55;
static const float GLOW_WIDTH = 7.0;
static const float GLOW_STRENGTH = 0.10;

struct VSOutput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

// One triangle that covers the whole target, built from the vertex index alone, so the draw
// needs no vertex buffer: (0, 0), (2, 0), (0, 2) in texture space.
VSOutput VSMain(uint vertexId : SV_VertexID)
{
    VSOutput output;
    float2 uv = float2((vertexId << 1) & 2, vertexId & 2);
    output.position = float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
    output.uv = uv;
    return output;
}

// 1. The pixel in panel space, relative to the panel's centre, undoing the entrance scale
// about the bottom edge's centre.
float2 PanelPosition(float2 q)
{
    float2 pivot = float2(0.5 * u_Size.x, u_Size.y);
    return (q - pivot) / u_Scale + pivot - 0.5 * u_Size;
}

// 2. Signed distance to a rounded box centred on the origin: negative inside.
float RoundedBoxDistance(float2 p, float2 halfSize, float radius)
{
    float2 v = abs(p) - halfSize + radius;
    return length(max(v, 0.0)) + min(max(v.x, v.y), 0.0) - radius;
}

// 3. The outward normal of the box's distance field.
float2 OutwardNormal(float2 p, float2 halfSize)
{
    float2 dx = float2(NORMAL_STEP, 0.0);
    float2 dy = float2(0.0, NORMAL_STEP);
    float2 gradient = float2(RoundedBoxDistance(p + dx, halfSize, u_Radius) - RoundedBoxDistance(p - dx, halfSize, u_Radius),
                             RoundedBoxDistance(p + dy, halfSize, u_Radius) - RoundedBoxDistance(p - dy, halfSize, u_Radius));
    return normalize(gradient + 1e-5);
}

// 4. The lens: strongest at the rim, zero beyond the bezel.
float Lens(float inside)
{
    return pow(1.0 - saturate(inside / u_Bezel), LENS_POWER);
}

// 5. The backdrop under the displaced pixel, each channel displaced a little differently.
float3 SampleBackdrop(float2 q, float2 offset, float lens)
{
    float level = lerp(u_Blur, RIM_LEVEL_SHARPNESS * u_Blur, lens);
    float2 uv = q / u_Size;
    float2 shift = offset / u_Size;
    float r = g_Backdrop.SampleLevel(g_Sampler, saturate(uv + shift * (1.0 + u_Dispersion)), level).r;
    float g = g_Backdrop.SampleLevel(g_Sampler, saturate(uv + shift), level).g;
    float b = g_Backdrop.SampleLevel(g_Sampler, saturate(uv + shift * (1.0 - u_Dispersion)), level).b;
    return float3(r, g, b);
}

// 6.
float3 Tint(float3 colour)
{
    return lerp(colour, GRAPHITE, u_Tint);
}

// 7. A soft sheen along the top, a rim lit from the top left, and a glow inside the rim.
float3 Light(float2 p, float2 halfSize, float2 n, float inside, float lens)
{
    float sheen = (1.0 - saturate((p.y + halfSize.y) / (SHEEN_DEPTH * u_Size.y))) * SHEEN_STRENGTH;
    float rim = exp(-inside / RIM_WIDTH);
    float facing = saturate(dot(n, normalize(LIGHT_FROM)));
    float specular = rim * (RIM_BASE + RIM_FACING * facing * facing * facing);
    float innerGlow = exp(-inside / GLOW_WIDTH) * lens * GLOW_STRENGTH;
    return (sheen + specular + innerGlow).xxx;
}

float4 PSMain(VSOutput input) : SV_Target
{
    float2 q = input.position.xy;

    // 1.
    float2 p = PanelPosition(q);

    // 2. Outside the panel: transparent black.
    float2 halfSize = 0.5 * u_Size - 1.0;
    float d = RoundedBoxDistance(p, halfSize, u_Radius);
    float coverage = saturate(0.5 - d);
    if (coverage <= 0.0)
        return float4(0.0, 0.0, 0.0, 0.0);

    // 3. and 4.
    float2 n = OutwardNormal(p, halfSize);
    float inside = -d;
    float lens = Lens(inside);
    float2 offset = -n * lens * u_Refraction;

    // 5. to 7.
    float3 colour = SampleBackdrop(q, offset, lens);
    colour = Tint(colour);
    colour += Light(p, halfSize, n, inside, lens);

    // 8. Premultiplied.
    float alpha = coverage * u_Opacity;
    return float4(saturate(colour) * alpha, alpha);
}
