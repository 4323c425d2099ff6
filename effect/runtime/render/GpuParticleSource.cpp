/*
 * Generates the shader source text of the GPU-particle programs by kind and index. Each source
 * opens with //@const lines giving a uniform's name, c for constant or s for sampler, its first
 * register and register count, matching the psC, vsC and sampler uses in its body; #define lines
 * then pick the role and features. Emission and update share a pass vertex program that maps
 * texture coordinate (0,0) to clip (-1, 1) and (1,1) to (1, -1), one point per target texel, and
 * write particle state from their pixel programs. Draw programs read that state back in the vertex
 * stage.
 */
#include "effect/runtime/render/GpuParticleSource.h"

namespace pfx {

namespace {

// Emission and update passes draw one point on every texel of the target.
constexpr const char* kPassVertex = R"(in vec2 inTexCoord0;
out vec2 uv;
void main()
{
    uv = inTexCoord0;
    gl_Position = vec4(inTexCoord0.x * 2.0 - 1.0, 1.0 - inTexCoord0.y * 2.0, 0.0, 1.0);
    D3D_POINT_SIZE(1.0);
}
)";

// Noise: the volume read at a texel of its own per particle and draw k, moved by the pass's
// random offsets, so that neighbouring particles and successive passes differ.
constexpr const char* kNoise = R"(float Noise(float k)
{
    vec2 t = floor(gl_FragCoord.xy);
    vec3 c = vec3(t.x + 7.0 * k, t.y + 13.0 * k, floor(t.x / 32.0) + 3.0 * floor(t.y / 32.0) + 5.0 * k);
    return texture(_u_NoiseTexture, (c + 0.5) / 32.0 + vec3(NOISE_UV, NOISE_UV * 1.618, NOISE_TIME)).r;
}
vec4 Noise4(float k)
{
    return vec4(Noise(k), Noise(k + 1.0), Noise(k + 2.0), Noise(k + 3.0));
}
)";

std::string EmissionPixel(int index)
{
    // Common to every emission program: registers c0 to c6 here are psC[0] to psC[6] in the body.
    std::string table =
        "//@const $u_Time c 0 1\n"
        "//@const $u_NoiseUVOffset c 1 1\n"
        "//@const $u_WParam c 2 1\n"
        "//@const $u_InitialValue c 3 1\n"
        "//@const $u_VarianceScalar c 4 1\n"
        "//@const $u_NoiseScalar c 5 1\n"
        "//@const $u_NoiseOffset c 6 1\n"
        "//@const $u_NoiseTexture s 0 1\n";
    // Roles 1 and 7 to 9 read a shape texture; 3 to 5 are shape draws, 5 without an angle; 2 and
    // 10 sample a model, 2 its positions and 10 its normals.
    const bool shapeInput = index == 1 || (index >= 7 && index <= 9);
    const bool shapeDraw = index >= 3 && index <= 5;
    const bool model = index == 2 || index == 10;
    if (shapeInput) {
        table += "//@const $u_ShapeTexture s 1 1\n";
    }
    if (shapeDraw) {
        table += "//@const $u_Radius c 7 1\n";
        if (index != 5) {
            table += "//@const $u_Angle c 8 1\n";
        }
    }
    if (model) {
        table += "//@const $u_ModelParam c 9 1\n//@const $u_IndexTexture s 2 1\n";
        table += index == 2 ? "//@const $u_PositionTexture s 3 1\n" : "//@const $u_NormalTexture s 4 1\n";
    }
    // Every sampler is declared whatever the role; only the table lines differ. NOISE_TIME and
    // NOISE_UV must be defined before kNoise, which reads them.
    std::string body = table +
                       "uniform vec4 psC[224];\n"
                       "uniform sampler3D _u_NoiseTexture;\n"
                       "uniform sampler2D _u_ShapeTexture;\n"
                       "uniform sampler2D _u_IndexTexture;\n"
                       "uniform sampler2D _u_PositionTexture;\n"
                       "uniform sampler2D _u_NormalTexture;\n"
                       "in vec2 uv;\n"
                       "out vec4 outColor;\n"
                       "#define NOISE_TIME psC[0].x\n#define NOISE_UV psC[1].x\n";
    // Index 4 gives ROLE_4; indices above 11 match no branch and take the #else.
    body += "#define ROLE_" + std::to_string(index) + "\n";
    body += kNoise;
    // Signed scales four noise values by psC[5] and offsets them by psC[6]. ModelVertex turns a
    // 16-bit index channel into a texel: with psC[9].x = 64 and k = 130 it is column 2, row 2,
    // scaled by psC[9].w. OnTriangle folds a + b > 1 back into the triangle, so 0.7 and 0.6 become
    // 0.3 and 0.4. Roles 0 to 2 write start age in w and 6 to 10 life, which the update pass reads
    // as position.w and velocity.w. Role 3 maps degrees linearly onto y: 0 gives 1, 90 gives 0,
    // 180 gives -1; zero-length directions fall back to (0, 1, 0).
    body += R"(vec4 Signed(float k)
{
    return Noise4(k) * psC[5] + psC[6];
}
// A start age: the negative start delay and its spread, and a birth spread over the emission.
float StartAge()
{
    return psC[2].x + psC[2].y * Signed(20.0).x - psC[2].z * Noise(24.0);
}
float Life()
{
    return max(psC[2].x + psC[2].y * Signed(28.0).x, 0.0);
}
vec3 ModelVertex(sampler2D map, float corner, vec4 indices)
{
    float e = psC[9].x;
    float k = floor(indices[int(corner)] * 65535.0 + 0.5);
    vec2 at = vec2(mod(k, e) + 0.5, floor(k / e) + 0.5) * psC[9].w;
    return textureLod(map, at, 0.0).xyz;
}
vec3 OnTriangle(sampler2D map)
{
    vec4 indices = textureLod(_u_IndexTexture, uv, 0.0);
    float a = Noise(32.0);
    float b = Noise(33.0);
    if (a + b > 1.0) {
        a = 1.0 - a;
        b = 1.0 - b;
    }
    vec3 p0 = ModelVertex(map, 0.0, indices);
    vec3 p1 = ModelVertex(map, 1.0, indices);
    vec3 p2 = ModelVertex(map, 2.0, indices);
    return p0 + (p1 - p0) * a + (p2 - p0) * b;
}
vec3 Direction(float azimuthDeg, float y)
{
    float r = sqrt(max(1.0 - y * y, 0.0));
    float az = radians(azimuthDeg);
    return vec3(r * cos(az), y, r * sin(az));
}
void main()
{
    vec4 initial = psC[3];
    vec4 variance = psC[4];
    vec4 s = Signed(0.0);
#if defined(ROLE_0)
    outColor = vec4(initial.xyz + variance.xyz * s.xyz, StartAge());
#elif defined(ROLE_1)
    outColor = vec4(textureLod(_u_ShapeTexture, uv, 0.0).xyz + initial.xyz + variance.xyz * s.xyz, StartAge());
#elif defined(ROLE_2)
    outColor = vec4(OnTriangle(_u_PositionTexture) + initial.xyz + variance.xyz * s.xyz, StartAge());
#elif defined(ROLE_3)
    vec4 r = psC[7];
    vec4 angle = psC[8];
    float radial = pow(mix(r.w, 1.0, Noise(8.0)), 1.0 / 3.0);
    float y = 1.0 - (angle.z + Noise(9.0) * angle.w) / 90.0;
    outColor = vec4(Direction(angle.x + Noise(10.0) * angle.y, clamp(y, -1.0, 1.0)) * r.xyz * radial, 1.0);
#elif defined(ROLE_4)
    vec4 r = psC[7];
    vec4 angle = psC[8];
    float radial = mix(r.w, 1.0, Noise(8.0));
    vec3 d = Direction(angle.x + Noise(10.0) * angle.y, 0.0);
    outColor = vec4(d.x * r.x * radial, (2.0 * Noise(9.0) - 1.0) * r.y, d.z * r.z * radial, 1.0);
#elif defined(ROLE_5)
    vec4 r = psC[7];
    vec3 p = vec3(2.0 * Noise(8.0) - 1.0, 2.0 * Noise(9.0) - 1.0, 2.0 * Noise(10.0) - 1.0);
    float push = mix(r.w, 1.0, Noise(11.0));
    float axis = floor(Noise(12.0) * 3.0);
    if (axis < 1.0) {
        p.x = sign(p.x + 1e-6) * max(abs(p.x), push);
    } else if (axis < 2.0) {
        p.y = sign(p.y + 1e-6) * max(abs(p.y), push);
    } else {
        p.z = sign(p.z + 1e-6) * max(abs(p.z), push);
    }
    outColor = vec4(p * r.xyz, 1.0);
#elif defined(ROLE_6)
    outColor = vec4(initial.xyz + variance.xyz * s.xyz, Life());
#elif defined(ROLE_7) || defined(ROLE_8) || defined(ROLE_9)
    vec3 d = textureLod(_u_ShapeTexture, uv, 0.0).xyz;
    float len = length(d);
    d = len > 0.0 ? d / len : vec3(0.0, 1.0, 0.0);
    outColor = vec4(d * (initial.x + variance.x * s.x), Life());
#elif defined(ROLE_10)
    vec3 n = OnTriangle(_u_NormalTexture);
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
    outColor = vec4(n * (initial.x + variance.x * s.x), Life());
#elif defined(ROLE_11)
    outColor = vec4(clamp(initial.rgb + variance.rgb * s.rgb, 0.0, 1.0), psC[2].x);
#else
    outColor = vec4(clamp(initial.rgb + variance.rgb * s.rgb, 0.0, 1.0), mix(psC[2].x, psC[2].y, Noise(4.0)));
#endif
}
)";
    return body;
}

// Reads position with age in w and velocity with life in w, and writes both back through two
// outputs.
std::string UpdatePixel(int index)
{
    // Indices 0 and 2 restart dead particles from their original state; 2 and 3 keep state in
    // emitter space and take $u_WMatrix in psC[5] to psC[8].
    const bool restart = index == 0 || index == 2;
    const bool emitterSpace = index >= 2;
    std::string table =
        "//@const $u_ElapsedTime c 0 1\n"
        "//@const $u_Deceleration c 2 1\n"
        "//@const $u_NoiseParam c 3 1\n"
        "//@const $u_Gravity c 4 1\n"
        "//@const $u_PositionMap s 0 1\n"
        "//@const $u_VelocityMap s 1 1\n"
        "//@const $u_NoiseTexture s 2 1\n";
    if (emitterSpace) {
        table += "//@const $u_WMatrix c 5 4\n";
    }
    if (restart) {
        table += "//@const $u_OrigPositionMap s 3 1\n//@const $u_OrigVelocityMap s 4 1\n";
    }
    std::string body = table +
                       "uniform vec4 psC[224];\n"
                       "uniform sampler2D _u_PositionMap;\n"
                       "uniform sampler2D _u_VelocityMap;\n"
                       "uniform sampler3D _u_NoiseTexture;\n"
                       "uniform sampler2D _u_OrigPositionMap;\n"
                       "uniform sampler2D _u_OrigVelocityMap;\n"
                       "in vec2 uv;\n"
                       "out vec4 outColor;\n"
                       "out vec4 outColor1;\n"
                       "#define NOISE_TIME (position.w * 0.01)\n#define NOISE_UV 0.0\n";
    if (restart) {
        body += "#define RESTART\n";
    }
    if (emitterSpace) {
        body += "#define EMITTER_SPACE\n";
    }
    // Declared before kNoise because this pass's NOISE_TIME reads position.w, so the noise varies
    // with each particle's age.
    body += "vec4 position;\n";
    body += kNoise;
    // Age always advances, but motion is integrated only while 0 < age <= life: a particle at age
    // -0.5 with dt 0.1 waits at -0.4. psC[4].w accelerates along the current direction, psC[2].x
    // drags in proportion to velocity, and gravity enters emitter space with w = 0 so translation
    // is ignored. The noise turn fires when mod(age, period) drops below dt and keeps the speed.
    // Without RESTART a dead particle keeps its state while its age grows.
    body += R"(void main()
{
    position = textureLod(_u_PositionMap, uv, 0.0);
    vec4 velocity = textureLod(_u_VelocityMap, uv, 0.0);
    float dt = psC[0].x;
    float age = position.w + dt;
    float life = velocity.w;
    vec3 p = position.xyz;
    vec3 v = velocity.xyz;
    if (age > 0.0 && age <= life) {
        p += v * dt;
        float speed = length(v);
        if (psC[4].w != 0.0 && speed > 0.0) {
            v += v / speed * psC[4].w * dt;
        }
        vec3 gravity = psC[4].xyz;
#if defined(EMITTER_SPACE)
        // The state lives in the emitter's space; gravity is given in the world's.
        mat4 toWorld = mat4(psC[5], psC[6], psC[7], psC[8]);
        gravity = (vec4(gravity, 0.0) * inverse(toWorld)).xyz;
#endif
        v += gravity * dt;
        v -= v * psC[2].x * dt;
        float period = psC[3].y;
        if (period > 0.0 && psC[3].w != 0.0 && mod(age, period) < dt) {
            float keep = length(v);
            vec3 turn = (vec3(Noise(40.0), Noise(41.0), Noise(42.0)) - 0.5) * psC[3].w;
            vec3 turned = v + turn;
            float len = length(turned);
            v = len > 0.0 ? turned / len * keep : v;
        }
    }
#if defined(RESTART)
    if (age > life) {
        outColor = textureLod(_u_OrigPositionMap, uv, 0.0);
        outColor1 = textureLod(_u_OrigVelocityMap, uv, 0.0);
        return;
    }
#endif
    outColor = vec4(p, age);
    outColor1 = vec4(v, life);
}
)";
    return body;
}

// Goal programs (1 and 3) move particles toward a goal map; premultiplied ones (2 and 3) scale
// colour by alpha.
ShaderSource DrawSource(int index)
{
    const bool goal = index == 1 || index == 3;
    const bool premultiplied = index >= 2;
    std::string vertexTable =
        "//@const $u_WVPMatrix c 0 4\n"
        "//@const $u_TexCenterOffset c 4 1\n"
        "//@const $u_SizeParam c 5 1\n"
        "//@const $u_ColorScale c 6 1\n"
        "//@const $u_OffsetPosition c 7 1\n"
        "//@const $u_PositionMap s 0 1\n"
        "//@const $u_VelocityMap s 1 1\n"
        "//@const $u_ColorSizeMap s 2 1\n";
    // Goal programs bind the goal map at vertex sampler 3, so their alpha ramp is declared on the
    // pixel side at sampler 2.
    vertexTable += goal ? "//@const $u_GoalMap s 3 1\n//@const $u_GoalParam c 8 1\n//@const $u_GoalPosition c 9 1\n"
                        : "//@const $u_AlphaMap s 3 1\n";
    std::string defines = goal ? "#define GOAL\n" : "";
    if (premultiplied) {
        defines += "#define PREMULTIPLIED\n";
    }
    ShaderSource source;
    // vsC[4].xy shifts the lookup. Particles outside 0 < age <= life go to (2, 2, 2, 1), outside
    // the clip volume, with size 0. f is the life fraction, 1 when life is not positive; age 1 and
    // life 4 give 0.25, which indexes the alpha ramp and the goal blend clamp(f * vsC[8].x) *
    // vsC[8].y. Point size is colourSize.w times vsC[5].x over clip w, so it shrinks with
    // distance.
    source.vertex = vertexTable + defines +
                    "uniform vec4 vsC[256];\n"
                    "uniform sampler2D _u_PositionMap;\n"
                    "uniform sampler2D _u_VelocityMap;\n"
                    "uniform sampler2D _u_ColorSizeMap;\n"
                    "uniform sampler2D _u_AlphaMap;\n"
                    "uniform sampler2D _u_GoalMap;\n"
                    R"(in vec2 inTexCoord0;
flat out vec4 colour;
flat out float lifeFraction;
void main()
{
    vec2 at = inTexCoord0 + vsC[4].xy;
    vec4 position = textureLod(_u_PositionMap, at, 0.0);
    vec4 velocity = textureLod(_u_VelocityMap, at, 0.0);
    vec4 colourSize = textureLod(_u_ColorSizeMap, at, 0.0);
    float age = position.w;
    float life = velocity.w;
    bool visible = age > 0.0 && age <= life;
    float f = life > 0.0 ? clamp(age / life, 0.0, 1.0) : 1.0;
    vec3 p = position.xyz + vsC[7].xyz;
#if defined(GOAL)
    vec3 goal = textureLod(_u_GoalMap, at, 0.0).xyz + vsC[9].xyz;
    p = mix(p, goal, clamp(f * vsC[8].x, 0.0, 1.0) * vsC[8].y);
#endif
    vec4 world = vec4(p, 1.0);
    gl_Position = vec4(dot(world, vsC[0]), dot(world, vsC[1]), dot(world, vsC[2]), dot(world, vsC[3]));
    float size = visible && gl_Position.w > 0.0 ? colourSize.w * vsC[5].x / gl_Position.w : 0.0;
    if (!visible) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    }
    D3D_POINT_SIZE(size);
    colour = vec4(colourSize.rgb * vsC[6].rgb, vsC[6].a);
#if !defined(GOAL)
    colour.a *= textureLod(_u_AlphaMap, vec2(f, 0.5), 0.0).a;
#endif
    lifeFraction = f;
}
)";
    std::string pixelTable = "//@const $u_ParticleTexture s 0 1\n//@const $u_PatternTexture s 1 1\n";
    if (goal) {
        pixelTable += "//@const $u_AlphaMap s 2 1\n";
    }
    // The pattern texel at the life fraction gives a sub-rectangle, origin in xy and size in zw,
    // and the point coordinate picks a spot in it: rect (0.5, 0, 0.5, 0.5) with t = (1, 1) samples
    // the particle texture at (1, 0.5). Goal programs apply the alpha ramp here, since their
    // vertex stage has no alpha map.
    source.pixel = pixelTable + defines +
                   "uniform sampler2D _u_ParticleTexture;\n"
                   "uniform sampler2D _u_PatternTexture;\n"
                   "uniform sampler2D _u_AlphaMap;\n"
                   R"(flat in vec4 colour;
flat in float lifeFraction;
out vec4 outColor;
void main()
{
    // One value per particle (flat, no interpolation to set up); the ramp is point-sampled and has
    // one level, so no derivatives are needed to read it.
    vec4 rect = textureLod(_u_PatternTexture, vec2(lifeFraction, 0.5), 0.0);
    vec2 t = D3DPointCoord(vec2(0.5, 0.5));
    vec4 c = colour;
#if defined(GOAL)
    c.a *= texture(_u_AlphaMap, vec2(lifeFraction, 0.5)).a;
#endif
    c *= texture(_u_ParticleTexture, rect.xy + t * rect.zw);
#if defined(PREMULTIPLIED)
    c.rgb *= c.a;
#endif
    outColor = c;
}
)";
    return source;
}

}  // namespace

// Emission and update pixel programs pair with the shared pass vertex program; a kind outside the
// enum gives empty sources.
ShaderSource GpuParticleProgramSource(GpuProgramKind kind, int index)
{
    switch (kind) {
    case GpuProgramKind::Emission: return {kPassVertex, EmissionPixel(index)};
    case GpuProgramKind::Update: return {kPassVertex, UpdatePixel(index)};
    case GpuProgramKind::Draw: return DrawSource(index);
    }
    return {};
}

}  // namespace pfx
