// The main window's demo: every server command of the program, and its two events.
"use strict";

const closeQuestion = "Ai modificări nesalvate. Închizi fără să le salvezi?";
const signOutQuestion = "Ai modificări nesalvate. Te deconectezi fără să le salvezi?";

const output = (id, text) => (document.getElementById(id).textContent = text);

async function showUser() {
  const answer = await fetch("/api/session").then((r) => r.json()).catch(() => ({}));
  output("user", answer.username ? `signed in as ${answer.username}` : "");
}

async function saveFiles(files) {
  output("save-result", "waiting for the save dialog…");
  try {
    const names = await demo.invoke("shell_save_files", { files });
    output("save-result", names.length ? `saved: ${names.join(", ")}` : "nothing saved (cancelled)");
    demo.log(`shell_save_files → ${JSON.stringify(names)}`);
  } catch (rejection) {
    output("save-result", `failed: ${demo.describe(rejection)}`);
    demo.log(`shell_save_files failed: ${demo.describe(rejection)}`);
  }
}

const report = (name, text) => ({ name, data: demo.base64(text) });
const saveOne = () => saveFiles([report("raport-debitare.csv", "piesa;lungime;latime\nlateral;720;560\n")]);
const saveMany = () =>
  saveFiles([
    report("lista-piese.csv", "piesa;bucati\nlateral;2\npolita;3\n"),
    report("note.txt", "Note de proiect\n"),
    { name: "eticheta.svg", data: demo.base64('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>') },
  ]);

function currentItems() {
  return document
    .getElementById("items")
    .value.split(";")
    .map((item) => item.trim())
    .filter((item) => item !== "");
}

async function refreshUnsaved() {
  try {
    const items = await demo.invoke("shell_unsaved_items");
    output("unsaved-state", items.length ? `registered (both windows): ${items.join(" · ")}` : "nothing registered");
  } catch (rejection) {
    output("unsaved-state", `shell_unsaved_items failed: ${demo.describe(rejection)}`);
  }
}

async function register(pageAnswers) {
  const items = currentItems();
  await demo.invoke("shell_set_unsaved", { question: closeQuestion, items, dialog: pageAnswers });
  demo.log(`shell_set_unsaved ${JSON.stringify(items)}, dialog ${pageAnswers}`);
  document.getElementById("own-dialog").checked = pageAnswers;
  await refreshUnsaved();
}

async function clearUnsaved() {
  await demo.invoke("shell_set_unsaved", { question: closeQuestion, items: [] });
  demo.log("shell_set_unsaved [] (cleared)");
  await refreshUnsaved();
}

// The page's own close question, used when it registered its work with dialog true.
function askInPage(question, items, discardLabel) {
  const dialog = document.getElementById("close-dialog");
  output("close-question", question);
  const list = document.getElementById("close-items");
  list.replaceChildren(...items.map((item) => Object.assign(document.createElement("li"), { textContent: item })));
  document.getElementById("close-discard").textContent = discardLabel;
  dialog.showModal();
  return new Promise((resolve) => {
    const answer = (value) => () => {
      dialog.close();
      resolve(value);
    };
    document.getElementById("close-discard").onclick = answer(true);
    document.getElementById("close-keep").onclick = answer(false);
    dialog.oncancel = answer(false);
  });
}

demo.listen("shell:unsaved-close", async (items) => {
  demo.log(`shell:unsaved-close ${JSON.stringify(items)}`);
  const close = await askInPage(closeQuestion, items, "Închide fără salvare");
  demo.log(`shell_close_answer close=${close}`);
  await demo.invoke("shell_close_answer", { close });
});

demo.listen("shell:elements-failed", () => {
  document.getElementById("elements-failed").hidden = false;
  demo.log("shell:elements-failed");
});

function openElements() {
  // The program opens at most one element window; a second request brings the first one forward.
  // A new unnamed window each time: a named target would let the engine reuse the window it already
  // opened without asking the program.
  window.open("/app/elements.html", "_blank", "width=900,height=600");
  output("elements-state", "requested the element library window");
  demo.log("window.open /app/elements.html");
}

async function signOut() {
  const items = await demo.invoke("shell_unsaved_items").catch(() => []);
  if (items.length && !(await askInPage(signOutQuestion, items, "Deconectează-te fără salvare"))) return;
  await fetch("/api/sign-out", { method: "POST" }).catch(() => {});
  try {
    await demo.invoke("shell_show_sign_in");
  } catch (rejection) {
    demo.log(`shell_show_sign_in failed: ${demo.describe(rejection)}`);
    window.location.assign("/public.html");
  }
}

demo.onClick("save-one", saveOne);
demo.onClick("save-many", saveMany);
demo.onClick("register", () => register(document.getElementById("own-dialog").checked));
demo.onClick("register-page", () => register(true));
demo.onClick("clear", clearUnsaved);
demo.onClick("open-elements", openElements);
demo.onClick("sign-out", signOut);
demo.shortcuts({
  1: saveOne,
  3: saveMany,
  u: () => register(false),
  p: () => register(true),
  c: clearUnsaved,
  e: openElements,
  q: signOut,
});

showUser();
if (demo.shell) refreshUnsaved();
