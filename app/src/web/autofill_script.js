(function (origin, user, pass) {
  // The evaluation may land in the next document; only the session's own origin is filled.
  if (location.origin !== origin) return;
  var setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  var userWords = /user|login|benutzer|anmelde|e-?mail|mail|account|konto|uid|\bname\b/i;
  var handled = new WeakSet();

  function typeOf(el) {
    return (el.getAttribute("type") || "").toLowerCase();
  }
  function isTextType(el) {
    var type = typeOf(el);
    return type === "text" || type === "email" || type === "tel" || type === "";
  }
  function visible(el) {
    if (el.disabled || el.readOnly) return false;
    if (!(el.offsetWidth || el.offsetHeight || el.getClientRects().length)) return false;
    return getComputedStyle(el).visibility !== "hidden";
  }
  function enter(el, value) {
    el.focus();
    setter.call(el, value);
    el.dispatchEvent(new Event("input", { bubbles: true }));
    el.dispatchEvent(new Event("change", { bubbles: true }));
    el.blur();
  }
  function isUserField(el) {
    if (!isTextType(el)) return false;
    var complete = (el.getAttribute("autocomplete") || "").toLowerCase();
    if (complete === "username" || complete === "email") return true;
    var words = [el.name, el.id, el.getAttribute("placeholder"), el.getAttribute("aria-label")];
    return userWords.test(words.filter(Boolean).join(" "));
  }
  function inputsOf(scope) {
    return Array.prototype.slice.call(scope.querySelectorAll("input"));
  }

  function fill() {
    var inputs = inputsOf(document);
    var passwords = inputs.filter(function (el) {
      return typeOf(el) === "password" && visible(el);
    });
    passwords.forEach(function (pw) {
      if (handled.has(pw)) return;
      var scope = pw.form || document;
      var inScope = passwords.filter(function (other) {
        return scope === document || other.form === scope;
      });
      if (inScope.length > 1 || /new-password/i.test(pw.getAttribute("autocomplete") || "")) {
        handled.add(pw);
        return;
      }
      var field = null;
      inputsOf(scope).forEach(function (el) {
        var before = el.compareDocumentPosition(pw) & Node.DOCUMENT_POSITION_FOLLOWING;
        if (before && isTextType(el) && visible(el)) field = el;
      });
      if (user && field && !field.value) enter(field, user);
      if (pass && !pw.value) enter(pw, pass);
      handled.add(pw);
    });
    if (passwords.length === 0 && user) {
      var first = inputs.filter(function (el) {
        return visible(el) && isUserField(el);
      })[0];
      if (first && !handled.has(first) && !first.value) {
        enter(first, user);
        handled.add(first);
      }
    }
  }

  fill();
  var observer = new MutationObserver(fill);
  observer.observe(document, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ["style", "class", "hidden", "type"],
  });
  setTimeout(function () {
    observer.disconnect();
  }, 20000);
})
