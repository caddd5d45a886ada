// The television cube: the video as diffuse map, lit through a tangent-space normal map by one point
// light with a specular highlight, and tinted by the environment seen in the reflected direction. The
// colour goes out at two brightnesses: render target 1, when one is set, takes the second, so that both
// passes of a scene are drawn at once.
// Matrices are D3D's (row vectors): `m * v` is v × M, and `mat3(m) * v` drops the translation.

parameter mat4 worldMatrix;
parameter mat4 inverseWorldMatrix;
parameter mat4 worldViewProjectionMatrix;
parameter vec3 lightPosition = 0, 5000, 0;
parameter vec3 viewPosition;
parameter float brightness = 1.0;
parameter float secondBrightness = 1.0;
parameter float lerpPercent = 0.99;
parameter float diffusePercent = 0.5;
parameter texture diffuseTexture;
parameter texture bumpTexture;
parameter texture cubeTexture;

sampler2D diffuseSampler { Texture = diffuseTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D bumpSampler { Texture = bumpTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
samplerCube cubeSampler { Texture = cubeTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }

varying {
    vec2 vUv;
    vec3 vLight;         // tangent space
    vec3 vView;          // tangent space
    vec3 vViewObject;    // object space
    vec3 vRow0;          // rows of the tangent-to-object transform
    vec3 vRow1;
    vec3 vRow2;
}

vertex BumpVertex {
    gl_Position = worldViewProjectionMatrix * inPosition;
    // Object to tangent space: (T·v, B·v, N·v), the frame as the mesh gives it.
    vec3 light = mat3(inverseWorldMatrix) * lightPosition - inPosition.xyz;
    vec3 view = mat3(inverseWorldMatrix) * viewPosition - inPosition.xyz;
    vLight = vec3(dot(inTangent, light), dot(inBinormal, light), dot(inNormal, light));
    vView = vec3(dot(inTangent, view), dot(inBinormal, view), dot(inNormal, view));
    vViewObject = view;
    vUv = inTexCoord0.xy;
    vRow0 = vec3(inTangent.x, inBinormal.x, inNormal.x);
    vRow1 = vec3(inTangent.y, inBinormal.y, inNormal.y);
    vRow2 = vec3(inTangent.z, inBinormal.z, inNormal.z);
}

pixel BumpPixel {
    vec3 L = normalize(vLight);
    vec3 V = normalize(vView);
    vec3 Vo = normalize(vViewObject);
    vec3 row0 = normalize(vRow0), row1 = normalize(vRow1), row2 = normalize(vRow2);

    // Blended towards the flat normal, and not normalised again.
    vec3 b = normalize(2.0 * texture(bumpSampler, vUv).rgb - 1.0);
    b = b + (vec3(0.0, 0.0, 1.0) - b) * lerpPercent;

    float diffuse = max(0.8, dot(b, L));
    vec3 R = L - 2.0 * dot(b, L) * b;
    // The 14th power by squaring: a software rasterizer draws pow as exp2(14 log2 x), far dearer.
    float h = clamp(-dot(R, V), 0.0, 1.0), h2 = h * h, h4 = h2 * h2;
    float specular = h4 * h4 * h4 * h2;

    vec3 bo = vec3(dot(row0, b), dot(row1, b), dot(row2, b));
    vec3 r = reflect(-Vo, bo);
    vec3 env = texture(cubeSampler, mat3(worldMatrix) * r).rgb;

    vec3 tv = texture(diffuseSampler, vUv).rgb * max(vec3(0.8), env) * 2.0;
    vec3 rgb = tv * diffuse + diffuse * env * diffusePercent + specular;
    oColor = vec4(rgb, 1.0) * brightness;
    oColor1 = vec4(rgb, 1.0) * secondBrightness;
}

// The set's depth alone, for a draw ahead of what the set hides. Its vertex function is the colour pass's,
// so that pass lands on exactly these pixels and depths.
pixel DepthOnly { oColor = vec4(0.0); }

technique depth {
    pass p0 { vertex = BumpVertex; pixel = DepthOnly; }
}

technique bumpmap {
    pass p0 { vertex = BumpVertex; pixel = BumpPixel; }
}
