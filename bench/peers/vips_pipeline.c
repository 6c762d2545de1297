/* The bench's one-process libvips peer: each case's pipeline with the same operations as the
 * Tessel edit it stands against, in one process, as a user scripting photos in C would write it.
 * Every case decodes once and writes JPEG quality 90 with 4:2:0 chroma, as Tessel does.
 *
 *   vips_pipeline light IN OUT   unsharp mask (sigma = longer side / 1000, amount 1), the tone
 *                                line of adjust contrast 0.6 exposure 0.55, vignette 0.5
 *   vips_pipeline hdr IN OUT     (JPEG) local tone mapping against the luminance blurred by sigma =
 *                                longer side / 50 on a 1/32 reduction (macro 0.5, micro 0.5,
 *                                top 0.2, the image's mean luminance)
 *   vips_pipeline batch IN OUT   the batch recipe: the tone line, saturation 1.2, the unsharp
 *                                mask, a 90 % centre crop
 *   vips_pipeline psnr A B       prints the PSNR of B against A (both must decode, same size)
 *
 * VIPS_CONCURRENCY sets its threads, as for any libvips program. */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vips/vips.h>

/* Rec. 709 luma, as the engine's programs weigh it. */
static double kLuma[3] = {0.2126, 0.7152, 0.0722};

static double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

static double smoothstep(double edge0, double edge1, double x) {
    double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

static VipsImage* lut_image(VipsObject* scope, const void* values, int entries, VipsBandFormat format) {
    size_t size = (size_t)entries * (format == VIPS_FORMAT_UCHAR ? 1 : sizeof(float));
    VipsImage* lut = vips_image_new_from_memory_copy(values, size, entries, 1, 1, format);
    if (lut) vips_object_local(scope, lut);
    return lut;
}

/* The adjust filter at contrast 0.6 (uniform 0.2) and exposure 0.55 (0.2 stops): the stored
 * values scale by 2^(0.2 / 2.2), clip, then stretch about mid-grey by 1.2. */
static VipsImage* tone_line(VipsObject* scope) {
    unsigned char values[256];
    double gain = exp2(0.2 / 2.2);
    for (int v = 0; v < 256; ++v) {
        double x = clamp01(v / 255.0 * gain);
        values[v] = (unsigned char)lround(clamp01((x - 0.5) * 1.2 + 0.5) * 255);
    }
    return lut_image(scope, values, 256, VIPS_FORMAT_UCHAR);
}

static int unsharp(VipsObject* scope, VipsImage* in, VipsImage** out) {
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 3);
    double sigma = VIPS_MAX(in->Xsize, in->Ysize) / 1000.0;
    /* in + (in - blur): amount 2 x 0.5, no threshold. */
    if (vips_gaussblur(in, &t[0], sigma, NULL) || vips_subtract(in, t[0], &t[1], NULL) ||
        vips_add(in, t[1], &t[2], NULL) || vips_cast_uchar(t[2], out, NULL))
        return -1;
    return 0;
}

/* 1 - smoothstep(inner 1, outer 1.5, r), r the distance from the centre, 1 at the middle of each
 * edge: through a 16-bit index of r^2 / 2 (the mean of x^2 and y^2, 0..1) into a table. */
static int vignette(VipsObject* scope, VipsImage* in, VipsImage** out) {
    enum { kEntries = 65536 };
    static float keep[kEntries];
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 7);
    for (int i = 0; i < kEntries; ++i) keep[i] = (float)(1 - smoothstep(1.0, 1.5, sqrt(i * 2.0 / (kEntries - 1))));
    double scale[2] = {2.0 / in->Xsize, 2.0 / in->Ysize};
    double offset[2] = {1.0 / in->Xsize - 1, 1.0 / in->Ysize - 1};
    VipsImage* lut = lut_image(scope, keep, kEntries, VIPS_FORMAT_FLOAT);
    if (!lut || vips_xyz(&t[0], in->Xsize, in->Ysize, NULL) || vips_linear(t[0], &t[1], scale, offset, 2, NULL) ||
        vips_multiply(t[1], t[1], &t[2], NULL) || vips_bandmean(t[2], &t[3], NULL) ||
        vips_linear1(t[3], &t[4], kEntries - 1, 0.5, NULL) || vips_cast_ushort(t[4], &t[5], NULL) ||
        vips_maplut(t[5], &t[6], lut, NULL))
        return -1;
    VipsImage** u = (VipsImage**)vips_object_local_array(scope, 1);
    return vips_multiply(in, t[6], &u[0], NULL) || vips_cast_uchar(u[0], out, NULL);
}

static int save(VipsImage* image, const char* path) {
    return vips_jpegsave(image, path, "Q", 90, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON, NULL);
}

static int load(VipsObject* scope, const char* path, VipsAccess access, VipsImage** out) {
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 2);
    if (!(t[0] = vips_image_new_from_file(path, "access", access, NULL))) return -1;
    /* Three bands of 8 bits, as the photos are; a grey photo would still need its own case. */
    if (t[0]->Bands > 3 && vips_extract_band(t[0], &t[1], 0, "n", 3, NULL)) return -1;
    /* The caller's scope holds its own reference. */
    *out = t[1] ? t[1] : t[0];
    g_object_ref(*out);
    return 0;
}

static int light(VipsObject* scope, const char* in, const char* out) {
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 4);
    VipsImage* lut = tone_line(scope);
    if (!lut || load(scope, in, VIPS_ACCESS_SEQUENTIAL, &t[0]) || unsharp(scope, t[0], &t[1]) ||
        vips_maplut(t[1], &t[2], lut, NULL) || vignette(scope, t[2], &t[3]))
        return -1;
    return save(t[3], out);
}

static int batch(VipsObject* scope, const char* in, const char* out) {
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 6);
    VipsImage* lut = tone_line(scope);
    /* mix(luma, rgb, 1.2) = 1.2 rgb - 0.2 luma. */
    double saturate[9];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) saturate[row * 3 + col] = (row == col ? 1.2 : 0.0) - 0.2 * kLuma[col];
    VipsImage* matrix = vips_image_new_matrix_from_array(3, 3, saturate, 9);
    if (!matrix) return -1;
    vips_object_local(scope, matrix);
    if (!lut || load(scope, in, VIPS_ACCESS_SEQUENTIAL, &t[0]) || vips_maplut(t[0], &t[1], lut, NULL) ||
        vips_recomb(t[1], &t[2], matrix, NULL) || vips_cast_uchar(t[2], &t[3], NULL) || unsharp(scope, t[3], &t[4]))
        return -1;
    int width = t[4]->Xsize, height = t[4]->Ysize;
    if (vips_extract_area(t[4], &t[5], width / 20, height / 20, width * 9 / 10, height * 9 / 10, NULL)) return -1;
    return save(t[5], out);
}

/* Values 0..255 throughout. The base is the luminance blurred on a 1/32 reduction and enlarged
 * bilinearly; the tone curves that depend on one value only are tables over a 16-bit index. The
 * reduction comes from a second, cheap decode at 1/8 (the JPEG decoder's own scaling) shrunk by
 * 4, so that the full-size photo streams through once instead of being held in memory. */
static int hdr(VipsObject* scope, const char* in, const char* out) {
    enum { kEntries = 65536 };
    const double macro = 0.5, micro = 0.5, top = 0.2, shrink = 32, decode_shrink = 8;
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 24);
    if (load(scope, in, VIPS_ACCESS_SEQUENTIAL, &t[0]) ||
        !(t[1] = vips_image_new_from_file(in, "shrink", (int)decode_shrink, NULL)))
        return -1;
    VipsImage* source = t[0];
    VipsImage* decoded_small = t[1];
    double sigma = VIPS_MAX(source->Xsize, source->Ysize) / 50.0 / shrink;
    VipsImage* weights = vips_image_new_matrix_from_array(3, 1, kLuma, 3);
    if (!weights) return -1;
    vips_object_local(scope, weights);
    double mean = 0;
    VipsImage** small = (VipsImage**)vips_object_local_array(scope, 3);
    if (decoded_small->Bands > 3 && vips_extract_band(decoded_small, &small[0], 0, "n", 3, NULL)) return -1;
    if (vips_recomb(small[0] ? small[0] : decoded_small, &small[1], weights, NULL) ||
        vips_recomb(source, &t[2], weights, NULL) ||
        vips_shrink(small[1], &t[3], shrink / decode_shrink, shrink / decode_shrink, NULL) ||
        vips_avg(t[3], &mean, NULL) || vips_gaussblur(t[3], &t[4], sigma, "precision", VIPS_PRECISION_FLOAT, NULL))
        return -1;
    VipsArrayInt* area = vips_array_int_newv(4, 0, 0, source->Xsize, source->Ysize);
    int enlarged = vips_affine(t[4], &t[5], (double)source->Xsize / t[4]->Xsize, 0, 0,
                               (double)source->Ysize / t[4]->Ysize, "interpolate", vips_interpolate_bilinear_static(),
                               "oarea", area, "extend", VIPS_EXTEND_COPY, NULL);
    vips_area_unref(VIPS_AREA(area));
    if (enlarged) return -1;
    VipsImage* luma = t[2];
    VipsImage* base = t[5];
    mean /= 255;

    static float compressed[kEntries], shoulder[kEntries], blend[kEntries];
    double knee = 1 - 0.5 * top, range = 1 - knee;
    for (int i = 0; i < kEntries; ++i) {
        double b = i / (kEntries - 1.0);
        double pull = b < mean ? 0.75 : 0.35;
        compressed[i] = (float)(255 * (mean + (b - mean) * (1 - pull * macro)));
        /* Tone from -1 to 3. */
        double tone = i * 4.0 / (kEntries - 1) - 1;
        if (top > 0 && tone > knee) tone = knee + range * (1 - exp(-(tone - knee) / range));
        shoulder[i] = (float)(255 * VIPS_MAX(tone, 0));
        blend[i] = (float)smoothstep(0.02, 0.1, b);
    }
    VipsImage* compressed_lut = lut_image(scope, compressed, kEntries, VIPS_FORMAT_FLOAT);
    VipsImage* shoulder_lut = lut_image(scope, shoulder, kEntries, VIPS_FORMAT_FLOAT);
    VipsImage* blend_lut = lut_image(scope, blend, kEntries, VIPS_FORMAT_FLOAT);
    const double to_index = (kEntries - 1) / 255.0;
    /* tone = compressed(base) + (luma - base)(1 + 1.5 micro), through the shoulder. */
    if (!compressed_lut || !shoulder_lut || !blend_lut || vips_linear1(base, &t[6], to_index, 0.5, NULL) ||
        vips_cast_ushort(t[6], &t[7], NULL) || vips_maplut(t[7], &t[8], compressed_lut, NULL) ||
        vips_subtract(luma, base, &t[9], NULL) || vips_linear1(t[9], &t[10], 1 + 1.5 * micro, 0, NULL) ||
        vips_add(t[8], t[10], &t[11], NULL) ||
        vips_linear1(t[11], &t[12], (kEntries - 1) / 4.0 / 255.0, (kEntries - 1) / 4.0 + 0.5, NULL) ||
        vips_cast_ushort(t[12], &t[13], NULL) || vips_maplut(t[13], &t[14], shoulder_lut, NULL))
        return -1;
    VipsImage* tone = t[14];
    /* rgb = mix(c + (tone - luma), c tone / luma, s) = c ((1 - s) + s tone / luma) + (1 - s)(tone - luma),
     * s = smoothstep(0.02, 0.1, luma); where luma is 0, s is 0 too. */
    if (vips_linear1(luma, &t[15], to_index, 0.5, NULL) || vips_cast_ushort(t[15], &t[16], NULL) ||
        vips_maplut(t[16], &t[17], blend_lut, NULL) || vips_divide(tone, luma, &t[18], NULL) ||
        vips_linear1(t[18], &t[19], 1, -1, NULL) || vips_multiply(t[17], t[19], &t[20], NULL) ||
        vips_linear1(t[20], &t[21], 1, 1, NULL))
        return -1;
    VipsImage* scale = t[21];
    VipsImage** u = (VipsImage**)vips_object_local_array(scope, 8);
    if (vips_subtract(tone, luma, &u[0], NULL) || vips_linear1(t[17], &u[1], -1, 1, NULL) ||
        vips_multiply(u[0], u[1], &u[2], NULL) || vips_multiply(source, scale, &u[3], NULL) ||
        vips_add(u[3], u[2], &u[4], NULL) || vips_cast_uchar(u[4], &u[5], NULL))
        return -1;
    return save(u[5], out);
}

static int psnr(VipsObject* scope, const char* a, const char* b) {
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 5);
    if (load(scope, a, VIPS_ACCESS_RANDOM, &t[0]) || load(scope, b, VIPS_ACCESS_RANDOM, &t[1])) return -1;
    if (t[0]->Xsize != t[1]->Xsize || t[0]->Ysize != t[1]->Ysize || t[0]->Bands != t[1]->Bands) {
        fprintf(stderr, "vips_pipeline: %s is %dx%dx%d, %s %dx%dx%d\n", a, t[0]->Xsize, t[0]->Ysize, t[0]->Bands, b,
                t[1]->Xsize, t[1]->Ysize, t[1]->Bands);
        return -1;
    }
    double mse = 0;
    if (vips_subtract(t[0], t[1], &t[2], NULL) || vips_cast_float(t[2], &t[3], NULL) ||
        vips_multiply(t[3], t[3], &t[4], NULL) || vips_avg(t[4], &mse, NULL))
        return -1;
    printf("%.2f\n", mse > 0 ? 10 * log10(255.0 * 255.0 / mse) : 99.0);
    return 0;
}

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) vips_error_exit(NULL);
    if (argc != 4) {
        fprintf(stderr, "usage: vips_pipeline light|hdr|batch IN OUT, or vips_pipeline psnr A B\n");
        return 2;
    }
    VipsObject* scope = VIPS_OBJECT(vips_image_new());
    int failed;
    if (!strcmp(argv[1], "light"))
        failed = light(scope, argv[2], argv[3]);
    else if (!strcmp(argv[1], "hdr"))
        failed = hdr(scope, argv[2], argv[3]);
    else if (!strcmp(argv[1], "batch"))
        failed = batch(scope, argv[2], argv[3]);
    else if (!strcmp(argv[1], "psnr"))
        failed = psnr(scope, argv[2], argv[3]);
    else {
        fprintf(stderr, "vips_pipeline: unknown case %s\n", argv[1]);
        return 2;
    }
    g_object_unref(scope);
    if (failed) {
        fprintf(stderr, "vips_pipeline: %s\n", vips_error_buffer());
        return 1;
    }
    vips_shutdown();
    return 0;
}
